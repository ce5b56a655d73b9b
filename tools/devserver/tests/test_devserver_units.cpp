// The devserver's own logic without a network: signatures against published vectors, Range
// headers, multipart forms, playback windows, and the choice of the next track.

#include "api_service.h"
#include "audio_storage.h"
#include "demo_seed.h"
#include "faults.h"
#include "pusher_http_publisher.h"
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QtEndian>

using namespace devserver;

namespace {

// Stands in for a real publisher: each publish is kept in call order and nothing is sent, so the
// service can run without a network.
class RecordingBroadcaster final : public Broadcaster {
public:
    void publish(const QString &channel, const QString &event, const QJsonObject &data) override {
        events.append({channel, event, data});
    }
    QList<std::tuple<QString, QString, QJsonObject>> events;
};

// A seeded venue with its service, in a temporary folder.
struct Venue {
    // Declaration order matters: the members below are built from dir's path and from the members
    // above them. Destruction runs backwards, so the store, which writes its file when destroyed,
    // goes while the folder still exists.
    QTemporaryDir dir;
    StateStore store{dir.filePath(QStringLiteral("state.json"))};
    Faults faults;
    AudioStorage storage{store, faults, dir.path(), dir.path()};
    RecordingBroadcaster broadcaster;
    ServiceConfig config;
    ApiService api{store, storage, broadcaster, config, PusherApp{"id", "key", "secret"}, RealtimeEndpoint{}};

    Venue() { store.replace(seedDemoState(false)); }
    Location &location() { return store.state().locations.first(); }
    // Appends the record as given, without sorting by time, so a test controls both its position
    // in the history and its age.
    void played(qint64 trackId, const QDateTime &at) {
        store.state().playHistory[1].append(PlayRecord{trackId, at});
    }
};

} // namespace

// Each private slot is one test. A slot ending in _data fills a table, and the slot of the same
// name then runs once per row, reading the row with QFETCH.
class TestDevServerUnits : public QObject {
    Q_OBJECT

private slots:
    void channelSignatureMatchesThePublishedVector() {
        // The vector of the soketi notes, produced there by the official `pusher` library.
        const PusherApp app{"app-id-1", "app-key-1", "app-secret-1"};
        // Expected is the app key, a colon and 64 hex digits, the length of a SHA-256 digest. The
        // signature depends on both socket id and channel, so neither may change without a new
        // vector.
        QCOMPARE(channelAuthorization(app, QStringLiteral("1234.5678"), QStringLiteral("private-player.1")),
                 QByteArray("app-key-1:962401718338183665d118be820e7ff8c0fb5209798eb9dad023d1dd5c2c734f"));
    }

    void httpApiSignatureMatchesTheWorkedExample() {
        // The worked example of the Pusher HTTP API documentation (the official library signs
        // it the same way).
        const PusherApp app{"3", "271c8979086df088d0c2", "7ad3773142a6692b25b8"};
        // The value of "data" is itself JSON held in a string, hence the double escaping. The
        // body's MD5 is part of the signed query, so one changed space or key order here breaks
        // both hashes below.
        const QByteArray body =
            "{\"name\":\"foo\",\"channels\":[\"project-3\"],\"data\":\"{\\\"some\\\":\\\"data\\\"}\"}";
        // The timestamp is an argument, not read from the clock, which makes the result
        // repeatable. The parameters are compared as one string, so their order counts too, with
        // the signature last.
        QCOMPARE(
            PusherHttpPublisher::signedQuery(app, "POST", QStringLiteral("/apps/3/events"), body, 1353088179),
            QByteArray("auth_key=271c8979086df088d0c2&auth_timestamp=1353088179&auth_version=1.0"
                       "&body_md5=ec365a775a4cd0599faeb73354201b6f"
                       "&auth_signature=da454824c97ba181a32ccc17a72625ba02771f50b50e1e7430e47a1f3f457e6c"));
    }

    void rangeHeaders_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        const int whole = int(AudioStorage::RangeKind::Whole);
        const int partial = int(AudioStorage::RangeKind::Partial);
        const int unsatisfiable = int(AudioStorage::RangeKind::Unsatisfiable);
        // Body of 1000 bytes.
        QTest::newRow("none") << QByteArray() << whole << 0LL << 0LL;
        // Both ends are inclusive, so 100-199 means 100 bytes and the last valid offset of this
        // body is 999.
        QTest::newRow("closed") << QByteArray("bytes=100-199") << partial << 100LL << 199LL;
        QTest::newRow("open end") << QByteArray("bytes=900-") << partial << 900LL << 999LL;
        QTest::newRow("end past the body") << QByteArray("bytes=900-5000") << partial << 900LL << 999LL;
        // A suffix counts back from the end: 1000 - 10 = 990 is the first byte sent.
        QTest::newRow("suffix") << QByteArray("bytes=-10") << partial << 990LL << 999LL;
        // A suffix larger than the body is cut to all of it, yet the kind stays Partial rather
        // than Whole.
        QTest::newRow("suffix longer than the body") << QByteArray("bytes=-5000") << partial << 0LL << 999LL;
        // Offset 1000 is one past the last byte. A start there cannot be met, while an end beyond
        // the body, as in the row above with 5000, is merely clamped.
        QTest::newRow("start past the body") << QByteArray("bytes=1000-") << unsatisfiable << 0LL << 0LL;
        QTest::newRow("empty suffix") << QByteArray("bytes=-0") << unsatisfiable << 0LL << 0LL;
        // A malformed, multiple or foreign range is ignored and the whole body is served; it is
        // not reported as unsatisfiable.
        QTest::newRow("reversed") << QByteArray("bytes=500-100") << whole << 0LL << 0LL;
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << whole << 0LL << 0LL;
        QTest::newRow("other unit") << QByteArray("items=0-1") << whole << 0LL << 0LL;
    }

    void rangeHeaders() {
        QFETCH(QByteArray, header);
        QFETCH(int, kind);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        AudioStorage::ByteRange range;
        QCOMPARE(int(AudioStorage::parseRange(header, 1000, &range)), kind);
        // The zeros in the rows of the other kinds are fillers, so the bounds are compared for
        // Partial alone.
        if (kind == int(AudioStorage::RangeKind::Partial)) {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }

    void fileNamesCannotLeaveTheirFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("track") << "track-01-morning-espresso.mp3" << true;
        QTest::newRow("upload") << "upload-4-a1b2c3.png" << true;
        QTest::newRow("parent") << "../state.json" << false;
        // No separator and no parent folder here, but two dots in a row are refused wherever they
        // stand in the name.
        QTest::newRow("dots inside") << "a..b" << false;
        QTest::newRow("folder") << "covers/x.png" << false;
        // A leading dot is refused even without a path, which is why the same name fails here
        // without the "../" of the row above.
        QTest::newRow("hidden") << ".state.json" << false;
        QTest::newRow("empty") << "" << false;
    }

    void fileNamesCannotLeaveTheirFolder() {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(AudioStorage::isSafeFileName(name), safe);
    }

    void signedUrlsExpireAndCannotBeAltered() {
        Venue venue;
        // The link lives for 60 seconds. The checks below use 55 and 65 seconds, leaving a margin
        // of five on either side, because the clock is read again after signing and may have moved
        // on.
        const QUrl url(venue.storage.signedAudioUrl(QStringLiteral("http://h"), QStringLiteral("a.mp3"), 60));
        const QUrlQuery query(url);
        const QString expires = query.queryItemValue(QStringLiteral("expires"));
        const QByteArray signature = query.queryItemValue(QStringLiteral("signature")).toLatin1();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(venue.storage.verify(url.path(), expires, signature, now));
        QVERIFY(venue.storage.verify(url.path(), expires, signature, now.addSecs(55)));
        QVERIFY(!venue.storage.verify(url.path(), expires, signature, now.addSecs(65)));
        // The signature covers the path, so one file's signature does not open another.
        QVERIFY(!venue.storage.verify(QStringLiteral("/storage/audio/b.mp3"), expires, signature, now));
        // The expiry is signed as well: adding an hour to it while keeping the old signature must
        // fail, although the new time has not passed.
        QVERIFY(
            !venue.storage.verify(url.path(), QString::number(expires.toLongLong() + 3600), signature, now));
        // One hex digit changed (a fixed replacement would leave a signature that ends in it whole).
        QByteArray altered = signature;
        altered.back() = altered.back() == '0' ? '1' : '0';
        QVERIFY(!venue.storage.verify(url.path(), expires, altered, now));
        QVERIFY(!venue.storage.verify(url.path(), expires, QByteArray(), now));
    }

    void multipartFormsAreRead() {
        Request request;
        // The boundary is quoted in the header but bare in the body, so the parser has to strip
        // the quotes before searching.
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=\"XyZ\"")));
        // The length is explicit: 8 signature bytes plus 25 of text make 33. The data holds a line
        // that starts like a delimiter but goes on with other text, and it ends in its own line
        // break, so only the one CRLF before the real delimiter may be removed.
        const QByteArray picture("\x89PNG\r\n\x1a\n--XyZ almost a boundary\r\n", 33);
        // The picture part puts Content-Type before Content-Disposition, so the order of part
        // headers must not matter.
        request.body = "--XyZ\r\n"
                       "Content-Disposition: form-data; name=\"name\"\r\n\r\n"
                       "Rainy Afternoon\r\n"
                       "--XyZ\r\n"
                       "Content-Disposition: form-data; name=\"use_in_auto_playback\"\r\n\r\n"
                       "1\r\n"
                       "--XyZ\r\n"
                       "Content-Type: image/png\r\n"
                       "Content-Disposition: form-data; name=\"cover\"; filename=\"rain cover.png\"\r\n\r\n" +
                       picture + "\r\n--XyZ--\r\n";
        const QJsonObject input = request.input();
        QCOMPARE(input.value("name").toString(), QStringLiteral("Rainy Afternoon"));
        // Form values stay strings; "1" is not turned into a number or a boolean at this stage.
        QCOMPARE(input.value("use_in_auto_playback").toString(), QStringLiteral("1"));
        // A part with a filename goes to files() and must not show up among the input fields as
        // well.
        QVERIFY(!input.contains("cover"));
        const auto files = request.files();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.value("cover").fileName, QStringLiteral("rain cover.png"));
        QCOMPARE(files.value("cover").contentType, QByteArray("image/png"));
        QCOMPARE(files.value("cover").bytes, picture);
    }

    void validationAnswersHaveLaravelsShape() {
        // One wrong value for each check: a word for a number, a fraction for an integer, "yes"
        // for a boolean, and an empty string, which counts as missing when the field is required.
        Validator v(QJsonObject{{"volume", "loud"}, {"count", 2.5}, {"flag", "yes"}, {"name", ""}});
        // The order of these calls, not that of the object, sets the order of the errors and which
        // message leads the reply. A failed check does not stop the later ones.
        v.string("name", true);
        v.number("volume", true, 0, 1);
        v.integer("count", true);
        v.boolean("flag", true);
        // An optional field that is absent yields nullopt and adds no error, so the total below
        // stays at four: the leading message and "3 more".
        QVERIFY(v.boolean("absent", false) == std::nullopt);
        const Reply reply = v.reply();
        QCOMPARE(reply.status, 422);
        // Compared byte for byte, so key order and spacing are part of the expectation. A
        // QJsonObject would sort the keys and put "count" first.
        const QByteArray expected =
            "{\"message\":\"The name field is required. (and 3 more errors)\",\"errors\":{"
            "\"name\":[\"The name field is required.\"],"
            "\"volume\":[\"The volume field must be a number.\"],"
            "\"count\":[\"The count field must be an integer.\"],"
            "\"flag\":[\"The flag field must be true or false.\"]}}";
        QCOMPARE(reply.body, expected);
    }

    void playbackWindows_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("utcTime");
        QTest::addColumn<bool>("open");
        // The venue is in Europe/Berlin, one hour ahead of UTC on 15 January.
        QTest::newRow("no window") << ""
                                   << ""
                                   << "03:00" << true;
        // 17:30 UTC is 18:30 in Berlin. Without the conversion it would fall before 18:00, so this
        // row also proves that the window is read in local time.
        QTest::newRow("inside, local time") << "18:00"
                                            << "23:30"
                                            << "17:30" << true;
        QTest::newRow("before") << "18:00"
                                << "23:30"
                                << "16:59" << false;
        // 22:30 UTC is exactly 23:30 local. The start belongs to the window and the end does not.
        QTest::newRow("end excluded") << "18:00"
                                      << "23:30"
                                      << "22:30" << false;
        // When the end is earlier than the start, the window wraps: it is open from 22:00 on or
        // until 02:00. The local times of these three rows are 23:30, 01:30 and 12:00.
        QTest::newRow("across midnight, late") << "22:00"
                                               << "02:00"
                                               << "22:30" << true;
        QTest::newRow("across midnight, early") << "22:00"
                                                << "02:00"
                                                << "00:30" << true;
        QTest::newRow("across midnight, day") << "22:00"
                                              << "02:00"
                                              << "11:00" << false;
    }

    void playbackWindows() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, utcTime);
        QFETCH(bool, open);
        Playlist playlist;
        playlist.scheduledStart = start;
        playlist.scheduledEnd = end;
        // A fixed winter date keeps the offset at one hour; in summer time the same UTC hours
        // would give other results.
        const QDateTime now(QDate(2025, 1, 15), QTime::fromString(utcTime, QStringLiteral("HH:mm")), Qt::UTC);
        QCOMPARE(ApiService::windowOpen(playlist, now, QStringLiteral("Europe/Berlin")), open);
    }

    void nextTrackAvoidsRepeatsAndRestsRecentTracks() {
        Venue venue;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Location &location =
            venue.location(); // playlist 1: tracks 1-10 and 23; 4 disabled, 23 not ready
        // The tracks of playlist 1 less the disabled 4 and the unready 23.
        const QSet<qint64> playable{1, 2, 3, 5, 6, 7, 8, 9, 10};
        venue.played(5, now.addSecs(-10));
        // The choice may differ from call to call, so one draw could pass by luck; forty make a
        // wrong candidate likely to show.
        for (int round = 0; round < 40; ++round) {
            const Track *track = venue.api.chooseNextTrack(location, 6, now);
            QVERIFY(track);
            QVERIFY(playable.contains(track->id));
            QVERIFY2(track->id != 5 && track->id != 6, "neither the last played nor the excluded track");
        }

        // Everything played lately: the one played longest ago, never the last one.
        for (qint64 id : {2, 9, 1, 3, 10, 8, 6, 7, 5}) {
            // The history size is read before the append, so each record is a minute younger than
            // the one before. With one record there at the start, track 2 lies 540 seconds back
            // and the closing 5 lies 60 back.
            venue.played(id, now.addSecs(-600 + 60 * int(venue.store.state().playHistory[1].size())));
        }
        QCOMPARE(venue.api.chooseNextTrack(location, std::nullopt, now)->id, 2);
        // With the oldest track excluded, the next oldest, 9, takes its place.
        QCOMPARE(venue.api.chooseNextTrack(location, 2, now)->id, 9);

        // A playlist with one playable track plays it again; one with none gives nothing.
        Playlist &playlist = *venue.store.state().playlist(1);
        // Leaves track 5 as the sole enabled entry, though it is also the last one played.
        for (PlaylistEntry &entry : playlist.entries) {
            entry.isDisabled = entry.trackId != 5;
        }
        // Here 5 is both excluded and just played, yet it is returned: avoiding repeats gives way
        // when nothing else is left.
        QCOMPARE(venue.api.chooseNextTrack(location, 5, now)->id, 5);
        // Entries are in track order from 1, so index 4 is track 5.
        playlist.entries[4].isDisabled = true;
        // No candidate gives a null pointer, which callers have to check before using the track.
        QCOMPARE(venue.api.chooseNextTrack(location, std::nullopt, now), nullptr);
    }

    void autoplayFollowsThePlaybackWindows() {
        Venue venue;
        // Fixed instants, so the result does not depend on when the tests run.
        const QDateTime morning(QDate(2025, 1, 15), QTime(9, 0), Qt::UTC);
        const QDateTime evening(QDate(2025, 1, 15), QTime(19, 0), Qt::UTC);
        const QList<qint64> dayTracks = venue.api.autoplayTrackIds(venue.location(), morning);
        const QList<qint64> nightTracks = venue.api.autoplayTrackIds(venue.location(), evening);
        QVERIFY(!dayTracks.contains(13)); // only in the evening playlist
        QVERIFY(nightTracks.contains(13));
        QVERIFY(!dayTracks.contains(4));    // disabled in the morning playlist
        QVERIFY(!nightTracks.contains(19)); // brunch does not take part in autoplay
        // A set drops duplicates, so equal sizes mean that each track is listed once even if
        // several open playlists share it.
        QCOMPARE(QSet<qint64>(nightTracks.begin(), nightTracks.end()).size(), nightTracks.size());

        // With every window closed, autoplay does not fall silent: all auto playlists count.
        venue.store.state().playlist(1)->scheduledStart = QStringLiteral("05:00");
        venue.store.state().playlist(1)->scheduledEnd = QStringLiteral("06:00");
        // Track 13 is in the evening playlist alone, so finding it in the morning shows that
        // closed playlists were taken in.
        QVERIFY(venue.api.autoplayTrackIds(venue.location(), morning).contains(13));

        // Without a selected playlist the next track has to come from the autoplay list, so both
        // methods must agree on the candidates.
        venue.location().selectedPlaylistId.reset();
        for (int round = 0; round < 20; ++round) {
            QVERIFY(venue.api.autoplayTrackIds(venue.location(), morning)
                        .contains(venue.api.chooseNextTrack(venue.location(), std::nullopt, morning)->id));
        }
    }

    void demoAudioIsRealPcmWithItsTitle() {
        // Without an encoder every ready track is a WAV file: 16-bit mono PCM of its duration.
        QTemporaryDir dir;
        const DevState state = seedDemoState(false);
        QString error;
        QVERIFY2(ensureDemoAssets(state, dir.path(), &error), qPrintable(error));
        // Starting values outside the expected durations, so the first ready track replaces both.
        int shortest = 1000;
        int longest = 0;
        for (const Track &track : state.tracks) {
            if (!track.isReady) {
                QVERIFY(track.audioFile.isEmpty());
                continue;
            }
            QFile file(dir.filePath(track.audioFile));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(track.audioFile));
            const QByteArray wav = file.readAll();
            QCOMPARE(wav.left(4), QByteArray("RIFF"));
            QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
            // The RIFF size leaves out its own 8 bytes of id and length.
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(1)); // PCM
            // The position is searched for because the title and artist chunk ahead of it varies
            // in length.
            const qsizetype data = wav.indexOf("data");
            // The length follows the four-byte id. At 22050 samples of two bytes, a 20-second
            // track has 882000 bytes.
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + data + 4),
                     quint32(track.durationSeconds * 22050 * 2));
            QVERIFY(wav.indexOf("INAM") < data);
            QVERIFY(wav.contains(track.title.toUtf8() + '\0'));
            // Skips the 8-byte chunk header and one second of sound, 44100 bytes, then asks that
            // fewer than half of the next 2000 bytes are zero.
            QVERIFY2(wav.mid(data + 8 + 44100, 2000).count('\0') < 1000, "the middle is not silence");
            shortest = std::min(shortest, track.durationSeconds);
            longest = std::max(longest, track.durationSeconds);
        }
        // From 20 s to about a minute and a half, so a demo moves.
        QCOMPARE(shortest, 20);
        QVERIFY(longest >= 85 && longest <= 90);
        // No partly written files may remain once the assets are complete.
        QVERIFY(QDir(dir.path()).entryList({"*.part"}, QDir::Files).isEmpty());
    }

    void shortTracksHaveTheirOwnAudioFiles() {
        // The asset folder is shared between servers: a short track must never take the file
        // name of a full-length one.
        QTemporaryDir dir;
        const DevState usual = seedDemoState(false);
        // The second argument sets the length of every track to 3 seconds; track order stays the
        // same, so index i means the same track in both states.
        const DevState brief = seedDemoState(false, 3);
        QString error;
        QVERIFY2(ensureDemoAssets(brief, dir.path(), &error), qPrintable(error));
        for (qsizetype i = 0; i < brief.tracks.size(); ++i) {
            const Track &track = brief.tracks[i];
            QCOMPARE(track.durationSeconds, 3);
            if (!track.isReady) {
                continue;
            }
            QVERIFY(track.audioFile != usual.tracks[i].audioFile);
            QFile file(dir.filePath(track.audioFile));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(track.audioFile));
            const QByteArray wav = file.readAll();
            const qsizetype data = wav.indexOf("data");
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + data + 4), quint32(3 * 22050 * 2));
        }
    }

    void stateIsWrittenAtomicallyAndReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        {
            // The inner scope forces the store's destructor to run, and so the file to be written,
            // before a second store loads it.
            StateStore store(path);
            store.replace(seedDemoState(true));
            store.state().locations.first().remoteState = QJsonObject{{"is_playing", true}};
            store.state().commands.append(RemoteCommand{7, 1, "pause", {}, QDateTime::currentDateTimeUtc()});
            store.changed();
        } // written on destruction
        StateStore again(path);
        QString error;
        QVERIFY2(again.load(&error), qPrintable(error));
        QCOMPARE(again.state().commands.size(), 1);
        QCOMPARE(again.state().locations.first().remoteState.value("is_playing").toBool(), true);
        QVERIFY(again.state()
                    .userByLogin(QStringLiteral("demo-player"))
                    ->password.matches(QStringLiteral("player-demo")));
        QVERIFY(!again.state()
                     .userByLogin(QStringLiteral("demo-player"))
                     ->password.matches(QStringLiteral("nope")));
        // The mask keeps the read bits of group and others, and both must be off, since the file
        // holds the state of all accounts.
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY2(!written.readAll().contains("player-demo"), "no password in the clear");
        written.close();

        QFile damaged(path);
        // WriteOnly truncates, so the whole state is replaced by text that does not parse; load
        // must then return false.
        damaged.open(QIODevice::WriteOnly);
        damaged.write("{ not json");
        damaged.close();
        QVERIFY(!StateStore(path).load(&error));
    }
};

// Runs on a core application without a GUI, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDevServerUnits)
#include "test_devserver_units.moc"
