/*
 * Pins down how strictly the server's JSON is read into the payload types. Some faults are
 * tolerated, by skipping a row, using a default or leaving an optional empty; others must throw
 * PayloadFormatError. Most tests feed literal JSON through object() to a fromJson() and look at
 * the fields or the exception. The init tests start from one complete payload and patch single
 * keys of it, so each row shows the effect of one change.
 */
#include "domain/entities/init_response.h"
#include "domain/entities/login_response.h"
#include "domain/entities/payload_format_error.h"
#include "domain/entities/player_track_payload.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// A mistake in a test's own JSON aborts the run here, so it cannot be taken for a payload that the
// reader refused.
QJsonObject object(const QByteArray &text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject()) {
        qFatal("bad fixture: %s", text.constData());
    }
    return document.object();
}

// A complete init payload; rows patch single keys of it.
QJsonObject initFixture() {
    // Some oddities are deliberate: the number 42 among the tracks, the text "junk" among the
    // playlists, a sort_index given as text and a fractional heartbeat interval.
    // initReadsEveryPart() relies on them.
    return object(R"({
        "app_role": "controller",
        "current_user": {"id": 5, "login": "bar-staff"},
        "location": {"id": 12, "name": "Cafe Nord", "restrict_manage": true, "access_ends_at": "2027-01-31T18:00:00Z",
                     "timezone": "Europe/Berlin", "is_active": true, "company": {"id": 3, "name": "Nord GmbH"}},
        "config": {"heartbeat_interval_seconds": 15.7, "player_state_push_interval_seconds": 5},
        "playlist": {"id": 7, "name": "Morning", "tracks": [{"id": 1, "title": "One"}, 42, {"id": 2, "title": "Two"}]},
        "playback_mode": "playlist",
        "playlists": [{"id": 7, "name": "Morning", "selected": true, "sort_index": "3"}, "junk", {"is_auto": true}],
        "realtime": {"key": "k1", "host": "rt.example", "port": 6001, "scheme": "http", "auth_path": "/broadcasting/auth"}
    })");
}

} // namespace

class TestPayloads : public QObject {
    Q_OBJECT
private slots:
    void initReadsEveryPart() {
        const InitResponse init = InitResponse::fromJson(initFixture());
        QCOMPARE(init.appRole, QStringLiteral("controller"));
        QCOMPARE(init.currentUser->login, QStringLiteral("bar-staff"));
        QCOMPARE(init.location.id, 12);
        QVERIFY(init.location.restrictManage);
        // Compared in UTC, so the check is about the moment itself and not about the time zone the
        // parsed value is kept in.
        QCOMPARE(init.location.accessEndsAt->toUTC(), QDateTime(QDate(2027, 1, 31), QTime(18, 0), Qt::UTC));
        QCOMPARE(init.location.company.name, QStringLiteral("Nord GmbH"));
        // The fixture has 15.7; the fraction is cut off, not rounded up to 16.
        QCOMPARE(init.config.heartbeatIntervalSeconds, 15);
        QCOMPARE(init.config.playerStatePushIntervalSeconds, 5);
        // The fixture leaves out the next three settings. The two online limits have defaults of
        // 30 and 60 seconds, while the command setting has none and stays empty.
        QCOMPARE(init.config.playerOnlineGreenSeconds, 30);
        QCOMPARE(init.config.playerOnlineYellowSeconds, 60);
        QCOMPARE(init.config.playerCommandTtlSeconds, std::nullopt);
        // The 42 between the two tracks is skipped without failing the playlist, so "Two" moves up
        // to index 1.
        QCOMPARE(init.playlist->tracks.size(), 2);
        QCOMPARE(init.playlist->tracks[1].title, QStringLiteral("Two"));
        // "junk" is dropped, but the row holding just is_auto stays. A row in this list may lack a
        // name, which the current playlist may not, as initTolerance_data() shows.
        QCOMPARE(init.playlists.size(), 2);
        QCOMPARE(init.playlists[0].sortIndex, 3);
        QVERIFY(init.playlists[1].isAuto);
        QCOMPARE(init.realtime->port, 6001);
        QCOMPARE(init.realtime->authPath, QStringLiteral("/broadcasting/auth"));
    }

    // Each row replaces one key of the fixture (null value = remove the key) and says whether
    // the read must fail.
    void initTolerance_data() {
        // The path is dotted, as in "location.company.name", and the value is JSON text, so a text
        // value needs its own quotes.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fails");

        QTest::newRow("no playlist") << "playlist"
                                     << "" << false;
        QTest::newRow("playlist null") << "playlist"
                                       << "null" << false;
        // A current playlist may be absent or null, but any other type than an object fails. The
        // next two rows are milder: a wrong type there reads as an empty list or as nothing.
        QTest::newRow("playlist as list fails") << "playlist"
                                                << "[]" << true;
        QTest::newRow("playlists as object") << "playlists"
                                             << "{}" << false;
        QTest::newRow("realtime as list") << "realtime"
                                          << "[1]" << false;
        QTest::newRow("current_user not an object") << "current_user"
                                                    << "\"x\"" << false;
        // The wrong type is not an error here; the role falls back to "player", which the test
        // checks.
        QTest::newRow("app_role of another type") << "app_role"
                                                  << "5" << false;
        QTest::newRow("no location fails") << "location"
                                           << "" << true;
        QTest::newRow("no config fails") << "config"
                                         << "" << true;
        // Numbers in the config must be real JSON numbers. This is stricter than sort_index, where
        // the text "3" is accepted.
        QTest::newRow("config value as text fails") << "config.heartbeat_interval_seconds"
                                                    << "\"30\"" << true;
        QTest::newRow("location without timezone fails") << "location.timezone"
                                                         << "" << true;
        QTest::newRow("location without is_active fails") << "location.is_active"
                                                          << "" << true;
        QTest::newRow("location without company fails") << "location.company"
                                                        << "" << true;
        QTest::newRow("location is_active as text fails") << "location.is_active"
                                                          << "\"yes\"" << true;
        QTest::newRow("company without name fails") << "location.company.name"
                                                    << "" << true;
        // A date that can't be read counts as no end date, so it doesn't fail the whole payload.
        QTest::newRow("unparsable access end is none") << "location.access_ends_at"
                                                       << "\"soon\"" << false;
        QTest::newRow("playlist without name fails") << "playlist.name"
                                                     << "" << true;
        // An entry that is no object is skipped, but one that is an object must have fields of the
        // right type, or the whole read fails.
        QTest::newRow("track title as number fails") << "playlist.tracks"
                                                     << R"([{"id":1,"title":2}])" << true;
    }

    void initTolerance() {
        QFETCH(QString, path);
        QFETCH(QString, value);
        QFETCH(bool, fails);

        QJsonObject root = initFixture();
        const QStringList keys = path.split(QLatin1Char('.'));
        // Walk down, patch, and write the objects back up.
        QList<QJsonObject> chain{root};
        // Collects the objects along the path, leaving out the last key. For
        // "location.company.name" the chain becomes root, location, company.
        for (int i = 0; i + 1 < keys.size(); ++i) {
            chain.append(chain.last().value(keys[i]).toObject());
        }
        if (value.isEmpty()) {
            chain.last().remove(keys.last());
        } else {
            // QJsonDocument holds an array or an object at the top, so a bare value such as 5 or
            // "x" is wrapped in an array and taken out again.
            chain.last().insert(keys.last(),
                                QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().first());
        }
        // The chain holds copies, so a patch in the last object doesn't show in the root by
        // itself. Going from the inside out, company is put back into location first and then
        // location into the root; the other way round, the root would get an unpatched location.
        for (int i = keys.size() - 2; i >= 0; --i) {
            chain[i].insert(keys[i], chain[i + 1]);
        }
        root = chain.first();

        bool failed = false;
        try {
            const InitResponse init = InitResponse::fromJson(root);
            // These checks matter for the rows where reading succeeds. If fromJson() throws, they
            // are skipped and the comparison at the end decides.
            if (path == QLatin1String("playlist")) {
                QVERIFY(!init.playlist);
            }
            if (path == QLatin1String("playlists")) {
                QVERIFY(init.playlists.isEmpty());
            }
            if (path == QLatin1String("realtime")) {
                QVERIFY(!init.realtime);
            }
            if (path == QLatin1String("app_role")) {
                QCOMPARE(init.appRole, QStringLiteral("player"));
            }
            if (path == QLatin1String("location.access_ends_at")) {
                QVERIFY(!init.location.accessEndsAt);
            }
        } catch (const PayloadFormatError &) {
            // Just this exception counts as a refusal; one of another type is not caught here and
            // fails the test.
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    void flexibleIntegers_data() {
        QTest::addColumn<QString>("value");
        // An invalid QVariant stands for "no value", since 0 would be a legitimate number.
        QTest::addColumn<QVariant>("expected"); // invalid: none

        QTest::newRow("text digits") << "\"7\"" << QVariant(7);
        QTest::newRow("text letters") << "\"seven\"" << QVariant();
        QTest::newRow("real truncated") << "7.9" << QVariant(7);
        // Cutting toward zero gives -7, where rounding down would give -8.
        QTest::newRow("negative real toward zero") << "-7.9" << QVariant(-7);
        QTest::newRow("boolean") << "true" << QVariant();
        QTest::newRow("null") << "null" << QVariant();
        QTest::newRow("object") << "{}" << QVariant();
    }

    void flexibleIntegers() {
        QFETCH(QString, value);
        QFETCH(QVariant, expected);
        // The raw value is pasted in unquoted, so each row decides its own JSON type. The same
        // text is tried as a track's duration and as a playlist's sort_index, which must follow
        // the same rules.
        const QJsonObject row = object(R"({"id": 1, "title": "t", "sort_index": )" + value.toUtf8() +
                                       R"(, "duration_seconds": )" + value.toUtf8() + "}");
        // Turns the table's QVariant into the optional that the payload fields hold, so both can
        // be compared directly.
        const auto want = expected.isValid() ? std::optional<qint64>(expected.toLongLong()) : std::nullopt;
        QCOMPARE(PlaylistTrackSummary::fromJson(row).durationSeconds, want);
        QCOMPARE(PlaylistPayload::fromJson(object(R"({"name":"n","sort_index":)" + value.toUtf8() + "}"))
                     .sortIndex,
                 want);
    }

    void trackRowDefaultsAndCopy() {
        // Gives the two required-looking basics and nothing else, so the flags checked below show
        // their defaults. The id of 9.8 is cut to 9.
        const PlaylistTrackSummary row =
            PlaylistTrackSummary::fromJson(object(R"({"id": 9.8, "title": "Nine"})"));
        QCOMPARE(row.id, 9);
        QVERIFY(row.isReady);
        QVERIFY(!row.isDisabled);
        QVERIFY(!row.isFavorite);

        // The first argument sets the disabled flag and the second the favourite flag; an empty
        // one keeps the current value.
        const PlaylistTrackSummary favourite = row.copyWith(std::nullopt, true);
        QVERIFY(favourite.isFavorite);
        QVERIFY(!favourite.isDisabled);
        QCOMPARE(favourite.title, row.title);
        // The second argument is left out, so the favourite flag set above must survive a change
        // to the other one.
        QCOMPARE(favourite.copyWith(true).isFavorite, true);
        QVERIFY(favourite.copyWith(true).isDisabled);
    }

    void playerTrackStrictness_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::newRow("minimal") << QByteArray(R"({"id":1,"title":"t","url":"u"})") << false;
        // The id is strict: the text "1" is refused, although a duration given as text is
        // accepted.
        QTest::newRow("id as text") << QByteArray(R"({"id":"1","title":"t","url":"u"})") << true;
        QTest::newRow("no url") << QByteArray(R"({"id":1,"title":"t"})") << true;
        // An optional field can still be strict. A duration of the wrong type is treated as
        // missing, while the next row's numeric author fails the read.
        QTest::newRow("duration as boolean is none")
            << QByteArray(R"({"id":1,"title":"t","url":"u","duration_seconds":true})") << false;
        QTest::newRow("author as number")
            << QByteArray(R"({"id":1,"title":"t","url":"u","author":3})") << true;
    }

    void playerTrackStrictness() {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        bool failed = false;
        try {
            const PlayerTrackPayload track = PlayerTrackPayload::fromJson(object(json));
            // Holds for both rows that succeed: one has no duration at all and the other has one
            // that can't be used.
            QCOMPARE(track.durationSeconds, std::nullopt);
        } catch (const PayloadFormatError &) {
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    void playerTrackWritesKeysInOrder() {
        // The keys are given in the reverse of the expected order, and the duration as text, so
        // neither the order nor the number type can simply be copied from the input.
        const QJsonObject full =
            object(R"({"license_url":"l","cover_url":"c","external_url":"e","text":"x",)"
                   R"("generation_prompt":"g","language":"de","duration_seconds":"93",)"
                   R"("genre_label":"Jazz","genre":"jazz","mood_label":"Calm","mood":"calm",)"
                   "\"author\":\"A\",\"url\":\"https://s/a.mp3?sig=1\",\"title\":\"T\",\"id\":4}");
        const PlayerTrackPayload track = PlayerTrackPayload::fromJson(full);
        // A plain QJsonObject lists its keys alphabetically, so this order has to come from the
        // writer itself.
        QCOMPARE(track.toJson().keys(),
                 QStringList({"id", "title", "url", "author", "mood", "mood_label", "genre", "genre_label",
                              "duration_seconds", "language", "generation_prompt", "text", "external_url",
                              "cover_url", "license_url"}));
        // Passing through a QJsonObject loses the key order but no values, so an equal track shows
        // that writing and reading back drop no field.
        QCOMPARE(PlayerTrackPayload::fromJson(track.toJson().toJsonObject()), track);

        const PlayerTrackPayload sparse =
            PlayerTrackPayload::fromJson(object(R"({"id":1,"title":"t","url":"u","genre":null})"));
        // Compared as bytes: absent fields are left out and not written as null, and so is a genre
        // that arrived as null. The output has no spaces or line breaks.
        QCOMPARE(sparse.toJson().toJson(), QByteArray(R"({"id":1,"title":"t","url":"u"})"));
    }

    void trackResponses() {
        // Here the track is the whole point of the answer, so null is an error.
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError,
                                 NextTrackResponse::fromJson(object(R"({"track":null})")));
        QCOMPARE(NextTrackResponse::fromJson(object(R"({"track":{"id":3,"title":"t","url":"u"}})")).track.id,
                 3);
        // After a play start the next track is optional, so even a value of the wrong type, here a
        // list, just means there is none.
        QVERIFY(!PlayStartedResponse::fromJson(object(R"({"next_track":[]})")).nextTrack);
        QCOMPARE(PlayStartedResponse::fromJson(object(R"({"next_track":{"id":8,"title":"t","url":"u"}})"))
                     .nextTrack->id,
                 8);
    }

    void loginResponse() {
        // Without app_role the role is "player", the same fallback as in the init payload.
        QCOMPARE(LoginResponse::fromJson(object(R"({"token":"abc"})")).appRole, QStringLiteral("player"));
        QCOMPARE(LoginResponse::fromJson(
                     object(R"({"token":"abc","app_role":"controller","token_type":"Bearer"})"))
                     .appRole,
                 QStringLiteral("controller"));
        // The token is required whatever else is present.
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError,
                                 LoginResponse::fromJson(object(R"({"app_role":"player"})")));
        // token_type may be left out, as above, but when it is there it must be text.
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError,
                                 LoginResponse::fromJson(object(R"({"token":"a","token_type":1})")));
    }
};

QTEST_GUILESS_MAIN(TestPayloads)
#include "test_payloads.moc"
