// The devserver's HTTP API driven by the app's own client (ApiClient, PlayerRepositoryImpl):
// proves that client and server agree, and that the server keeps real state.

#include "devserver_fixture.h"

#include "core/api_error_formatter.h"
#include "core/api_exception.h"
#include "data/api_client.h"
#include "data/repositories/player_repository_impl.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QSet>
#include <QTest>

using test_support::runTask;

namespace {


// One signed-in app: its API client and repository.
struct Session {
    // The repository holds a plain pointer to the client. Members are destroyed in reverse order,
    // so declaring api first keeps it alive until repo is gone, and moving a Session leaves the
    // client at the same heap address.
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<PlayerRepositoryImpl> repo;

    HttpClient &http() const { return *api->http(); }
};

QJsonObject parseObject(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Encodes a 16 by 16 picture of one colour in memory. Different colours give different bytes,
// which lets a test tell one uploaded cover from another.
QByteArray pngBytes(QColor color) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The error a failing call throws; fails the test when the call succeeds.
template <typename T> ApiException failureOf(QCoro::Task<T> task) {
    // Only ApiException counts as the expected failure. Any other exception passes through to the
    // caller, and a call that succeeds ends in the runtime_error below, so a test cannot mistake
    // either for a refusal by the server.
    try {
        runTask(std::move(task));
    } catch (const ApiException &error) {
        return error;
    }
    throw std::runtime_error("the call was expected to fail");
}

// An error that carries no HTTP status gives 0, which matches none of the codes the tests compare
// with.
int statusOf(const ApiException &error) {
    return error.statusCode().value_or(0);
}

QJsonObject bodyOf(const ApiException &error) {
    return error.response() ? error.response()->data.toObject() : QJsonObject();
}

// QJsonObject returns its keys sorted, so a list expected from here has to be alphabetical,
// whatever order the server wrote. An answer without an errors object gives an empty list.
QStringList errorFields(const ApiException &error) {
    return bodyOf(error).value("errors").toObject().keys();
}

} // namespace

class TestDevServerApi : public QObject {
    Q_OBJECT

private:
    // One server process serves all tests of the class. Its state is therefore shared between
    // them, and init() resets it before each one.
    DevServerProcess _server;
    // Both sessions are replaced by init() before each test, so a test may revoke a token or
    // change a password without leaving the next one signed out.
    Session _player;
    Session _controller;
    // For requests that go around ApiClient, where a test needs the raw bytes, the headers or the
    // exact text of an answer.
    QNetworkAccessManager _network;

    // Builds a client that is not signed in, with a token store of its own, so sessions never see
    // each other's tokens. The origin is read from the running server at this moment, so a session
    // made before a restart has to be given its address again.
    Session newSession() {
        Session session;
        session.api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>());
        AppServerProfile profile;
        profile.id = QStringLiteral("local");
        profile.apiBaseUrl = _server.origin();
        session.api->setActiveServer(profile);
        session.repo = std::make_unique<PlayerRepositoryImpl>(session.api.get());
        return session;
    }

    // The token goes into this session's store before the session is returned, and later calls
    // through its client are made as that user. A refused login throws, so a plain call to
    // signIn() is also a check that the credentials work.
    Session signIn(const QString &login, const QString &password, LoginAppRole role) {
        Session session = newSession();
        const LoginResponse answer = runTask(session.api->login(role, login, password));
        runTask(session.api->saveToken(answer.token));
        return session;
    }

    // Asks the server to sign a channel for one socket and returns the signature string. A refusal
    // arrives as an ApiException, while an answer without the auth field gives an empty string.
    QString authorize(Session &session, const QString &socketId, const QString &channel) {
        const HttpResponse answer = runTask(session.http().postForm(
            QStringLiteral("/broadcasting/auth"), {{"socket_id", socketId}, {"channel_name", channel}}));
        return answer.data.toObject().value("auth").toString();
    }

    // Returns a probe only once the server has confirmed the subscription, so events published
    // after this call cannot be missed. Failure to connect or to subscribe gives a null pointer,
    // which callers check before use. The probe lives on the heap because a QObject can be neither
    // copied nor moved.
    std::unique_ptr<PusherProbe> subscribedProbe(Session &session, const QString &channel) {
        auto probe = std::make_unique<PusherProbe>(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=test&version=1.0")
                     .arg(_server.realtimePort())
                     .arg(_server.realtimeKey())));
        // The socket id has to be known first, because the signature requested below covers both
        // that id and the channel name.
        if (!probe->waitEstablished()) {
            return nullptr;
        }
        probe->subscribe(channel, authorize(session, probe->socketId(), channel));
        if (!probe->waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded"))) {
            return nullptr;
        }
        return probe;
    }

    // The ids of the tracks the player may be given from a playlist payload: ready and enabled.
    static QSet<qint64> playableIds(const PlaylistPayload &playlist) {
        QSet<qint64> ids;
        for (const PlaylistTrackSummary &track : playlist.tracks) {
            if (track.isReady && !track.isDisabled) {
                ids.insert(track.id);
            }
        }
        return ids;
    }

private slots:
    // Qt Test calls this once before the first test. If the server does not start, the remaining
    // tests are not run, and the message holds the server's output.
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    // The way the server ends is a test of its own: a crash, a forced kill or a non-zero exit code
    // fails the run even when each test passed.
    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    // Runs before each test function and also before each row of a data-driven one. The reset
    // comes before the sign-ins so that the fixed passwords work again after a test that changed
    // them, and the tokens belong to the fresh state.
    void init() {
        runTask(_server.admin(QStringLiteral("/admin/reset")));
        _player = signIn(QStringLiteral("demo-player"), QStringLiteral("player-demo"), LoginAppRole::Player);
        _controller =
            signIn(QStringLiteral("demo-manager"), QStringLiteral("manager-demo"), LoginAppRole::Controller);
    }

    void catalogueProfilePointsAtThisServer() {
        // The session has no token, so this also shows that the catalogue can be read without
        // signing in. The temporary session lives until the whole expression ends, and runTask has
        // the answer by then.
        const HttpResponse answer = runTask(newSession().http().get(QStringLiteral("/public/app-servers")));
        const QJsonArray servers = answer.data.toObject().value("servers").toArray();
        QCOMPARE(servers.size(), 1);
        // The entry goes through the app's own parser, so a field the server names differently
        // would show up here as a wrong value.
        const AppServerProfile profile = AppServerProfile::fromJson(servers.first().toObject());
        QCOMPARE(profile.apiBaseUrl, _server.origin());
        QCOMPARE(profile.realtimeHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(profile.realtimePort, int(_server.realtimePort()));
        QCOMPARE(profile.realtimeScheme, QStringLiteral("http"));
        QCOMPARE(profile.authPath, QStringLiteral("broadcasting/auth"));
    }

    // Each row gives the role asked for and the role granted. The account decides: demo-player
    // asking for the controller role is still granted player, and the staff login asking for
    // player is granted controller. The upper-case login shows that letter case is ignored.
    void loginGrantsTheAccountsRole_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<LoginAppRole>("asked");
        QTest::addColumn<QString>("granted");
        QTest::newRow("player as player") << "demo-player"
                                          << "player-demo" << LoginAppRole::Player << "player";
        QTest::newRow("player asking controller") << "demo-player"
                                                  << "player-demo" << LoginAppRole::Controller << "player";
        QTest::newRow("manager as controller") << "demo-manager"
                                               << "manager-demo" << LoginAppRole::Controller << "controller";
        QTest::newRow("staff asking player") << "DEMO-STAFF"
                                             << "staff-demo" << LoginAppRole::Player << "controller";
    }

    void loginGrantsTheAccountsRole() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(LoginAppRole, asked);
        QFETCH(QString, granted);
        Session session = newSession();
        const LoginResponse answer = runTask(session.api->login(asked, login, password));
        QCOMPARE(answer.appRole, granted);
        // The token has to be stored before init() is called, since that call needs a signed-in
        // user. The role is then checked a second time, as the server reports it for the token and
        // not for the login form.
        runTask(session.api->saveToken(answer.token));
        const InitResponse init = runTask(session.repo->init());
        QCOMPARE(init.appRole, granted);
        // The server answers with the login as the account holds it, so DEMO-STAFF comes back as
        // demo-staff.
        QCOMPARE(init.currentUser->login, login.toLower());
    }

    // A wrong password and an unknown login expect the same field and message, so the answer does
    // not tell which of the two was wrong. The message names the first error and counts the
    // others: three missing fields give "(and 2 more errors)", two give "(and 1 more error)". A
    // password of spaces counts as missing.
    void loginFailures_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password")
            << QJsonObject{{"login", "demo-player"}, {"password", "nope"}, {"app_role", "player"}}
            << QStringList{"login"} << "The provided credentials are incorrect.";
        QTest::newRow("unknown login")
            << QJsonObject{{"login", "nobody"}, {"password", "x"}, {"app_role", "player"}}
            << QStringList{"login"} << "The provided credentials are incorrect.";
        QTest::newRow("nothing") << QJsonObject() << QStringList{"login", "password", "app_role"}
                                 << "The login field is required. (and 2 more errors)";
        QTest::newRow("blank password and odd role")
            << QJsonObject{{"login", "demo-player"}, {"password", "  "}, {"app_role", "admin"}}
            << QStringList{"password", "app_role"} << "The password field is required. (and 1 more error)";
    }

    void loginFailures() {
        QFETCH(QJsonObject, body);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QNetworkRequest request(QUrl(_server.origin() + QStringLiteral("/api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Sent without ApiClient because the check below needs the answer's bytes as the server
        // wrote them, and because some bodies leave out fields that a login call always takes.
        const RawReply reply = runTask(fetchRaw(_network, request, "POST", QJsonDocument(body).toJson()));
        QCOMPARE(reply.status, 422);
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        QCOMPARE(answer.value("message").toString(), message);
        // The fields come in the order the rules found them (JSON objects of Qt sort their keys,
        // so the order is read from the text).
        const QByteArray errors = reply.body.mid(reply.body.indexOf("\"errors\""));
        // Each field has to be found after the one before it. With the text
        // "errors":{"login":["..." the first field is found at 10, which is above -1. A missing
        // field gives -1 and fails as well, since -1 is never greater than the previous position.
        qsizetype previous = -1;
        for (const QString &field : fields) {
            const qsizetype at = errors.indexOf('"' + field.toUtf8() + "\":[");
            QVERIFY2(at > previous, qPrintable(field));
            previous = at;
        }
        // The loop proves that the expected fields are there and in order; the equal count proves
        // that there are no others.
        QCOMPARE(answer.value("errors").toObject().size(), fields.size());
        // Cutting the message at " (and" leaves the first error's own text, so "The login field is
        // required. (and 2 more errors)" is compared as "The login field is required.".
        QCOMPARE(answer.value("errors").toObject().value(fields.first()).toArray().first().toString(),
                 message.section(QStringLiteral(" (and"), 0, 0));
    }

    // Compares what the player receives at startup with the seeded demo venue, so the names,
    // counts and intervals here have to change together with that seed.
    void initDescribesTheVenue() {
        const InitResponse init = runTask(_player.repo->init());
        QCOMPARE(init.appRole, QStringLiteral("player"));
        QCOMPARE(init.location.name, QStringLiteral("Café Aurora"));
        QCOMPARE(init.location.timezone, QStringLiteral("Europe/Berlin"));
        QVERIFY(init.location.isActive);
        QVERIFY(!init.location.restrictManage);
        QVERIFY(init.location.accessEndsAt.has_value());
        QCOMPARE(init.config.heartbeatIntervalSeconds, 30);
        QCOMPARE(init.config.playerStatePushIntervalSeconds, 3);
        QCOMPARE(init.playbackMode, QStringLiteral("playlist"));
        QVERIFY(init.playlist.has_value());
        QCOMPARE(init.playlist->id, 1);
        QVERIFY(init.playlist->defaultCoverUrl.has_value());
        // Not-ready and disabled rows are shown as such.
        QVERIFY(std::any_of(init.playlist->tracks.begin(), init.playlist->tracks.end(),
                            [](const PlaylistTrackSummary &t) { return !t.isReady; }));
        QVERIFY(std::any_of(init.playlist->tracks.begin(), init.playlist->tracks.end(),
                            [](const PlaylistTrackSummary &t) { return t.isDisabled; }));
        // The list starts with the entry for autoplay, and the playlists follow it. Index 1 is
        // therefore the first real playlist, and it is the one selected after a reset.
        QCOMPARE(init.playlists.size(), 4);
        QVERIFY(init.playlists.first().isAuto);
        QCOMPARE(init.playlists[1].sortIndex, 1);
        QVERIFY(init.playlists[1].selected);
        QCOMPARE(init.realtime->key, _server.realtimeKey());
        QCOMPARE(init.realtime->port, int(_server.realtimePort()));

        // The playlist with a playback window shows it.
        const PlaylistPayload evening = runTask(_controller.repo->fetchPlaylistTracks(2));
        QCOMPARE(evening.scheduledTimeRange, QStringLiteral("18:00–23:30"));
        const RawReply cover =
            runTask(fetchRaw(_network, QNetworkRequest(QUrl(*init.playlist->defaultCoverUrl))));
        // The picture is requested without a token, as a plain image loader would do. Decoding it
        // shows that the body really is an image and not just labelled as one.
        QCOMPARE(cover.status, 200);
        QCOMPARE(cover.header("Content-Type"), QByteArray("image/png"));
        QVERIFY(!QImage::fromData(cover.body).isNull());
    }

    // Plays twelve tracks the way the app does: ask for the next one, report its start, then send
    // a heartbeat. Each track given has to be playable and differ from the one just played, and so
    // does the follow-up that the start report returns.
    void playerIsGivenPlayableTracksWithoutRepeats() {
        const InitResponse init = runTask(_player.repo->init());
        const QSet<qint64> playable = playableIds(*init.playlist);
        // With very few playable tracks the check against repeats would say little, so the seed
        // has to offer at least five.
        QVERIFY(playable.size() >= 5);
        // No track has the id -1, so the first round passes the repeat check and the later ones
        // compare with a real id.
        qint64 previous = -1;
        for (int round = 0; round < 12; ++round) {
            const NextTrackResponse next = runTask(_player.repo->nextTrack());
            QVERIFY2(playable.contains(next.track.id), qPrintable(QString::number(next.track.id)));
            QVERIFY(next.track.id != previous);
            const PlayStartedResponse started = runTask(_player.repo->playStarted(next.track.id));
            QVERIFY(started.nextTrack.has_value());
            QVERIFY(started.nextTrack->id != next.track.id);
            QVERIFY(playable.contains(started.nextTrack->id));
            runTask(_player.repo->heartbeat(QStringLiteral("playing"), next.track.id));
            previous = next.track.id;
        }

        // The audio behind a track URL is whole and of the right type.
        const NextTrackResponse chosen = runTask(_player.repo->trackPlayback(2));
        const RawReply audio = runTask(fetchRaw(_network, QNetworkRequest(QUrl(chosen.track.url))));
        QCOMPARE(audio.status, 200);
        QCOMPARE(audio.header("Content-Type"), QByteArray("audio/mpeg"));
        QVERIFY(audio.body.startsWith("ID3"));
        // The lower bound is 1000 bytes for each second of playing time, so a track of 180 seconds
        // needs at least 180000 bytes. A file that was cut short fails here although its ID3 start
        // is intact.
        QVERIFY(audio.body.size() >= 1000 * *chosen.track.durationSeconds);
        QVERIFY(chosen.track.coverUrl.has_value());

        // Autoplay draws from the auto playlists only.
        runTask(_player.repo->selectPlaylist(std::nullopt));
        // A missing playlist id is how the client asks for autoplay, so init() is called again to
        // see the mode, the selected entry and the list of tracks that now apply.
        const InitResponse autoInit = runTask(_player.repo->init());
        QCOMPARE(autoInit.playbackMode, QStringLiteral("auto"));
        QCOMPARE(autoInit.playlist->mode, QStringLiteral("auto"));
        QVERIFY(autoInit.playlists.first().selected);
        const QSet<qint64> autoPlayable = playableIds(*autoInit.playlist);
        for (int round = 0; round < 6; ++round) {
            QVERIFY(autoPlayable.contains(runTask(_player.repo->nextTrack()).track.id));
        }
        const PlaylistPayload brunch = runTask(_player.repo->fetchPlaylistTracks(3));
        for (const PlaylistTrackSummary &track : brunch.tracks) {
            // Fails for a track of playlist 3 that autoplay offers although its id is above 18.
            // Tracks up to 18 may appear in both: id 12 passes either way, while id 20 passes only
            // when autoplay leaves it out.
            QVERIFY2(!autoPlayable.contains(track.id) || track.id <= 18,
                     "a track only in a non-auto playlist");
        }
    }

    // The same unknown id gives different answers by its place in the request. Asking to play
    // track 999 is a 404 because the thing asked for does not exist, while reporting its start is
    // a 422 with an error on the track_id field. Track 23 exists but is not ready, hence 422.
    void trackRequestsThatCannotBeServed() {
        const ApiException unknown = failureOf(_player.repo->trackPlayback(999));
        QCOMPARE(statusOf(unknown), 404);
        QCOMPARE(humanizeApiError(unknown), QStringLiteral("Track not found."));
        const ApiException notReady = failureOf(_player.repo->trackPlayback(23));
        QCOMPARE(statusOf(notReady), 422);
        const ApiException startedUnknown = failureOf(_player.repo->playStarted(999));
        QCOMPARE(statusOf(startedUnknown), 422);
        QCOMPARE(errorFields(startedUnknown), QStringList{"track_id"});
        // Only the status is reported, so track 1 was accepted and the unknown word alone caused
        // the refusal.
        const ApiException badStatus = failureOf(_player.repo->heartbeat(QStringLiteral("dancing"), 1));
        QCOMPARE(errorFields(badStatus), QStringList{"status"});
    }

    void syncUpdatesRemoteStateAndBroadcastsIt() {
        // Subscribed before the sync is sent, since an event published earlier would never reach
        // this probe.
        const auto probe = subscribedProbe(_controller, QStringLiteral("private-locations.1.playback-state"));
        QVERIFY(probe);
        // After a reset the venue has no playback state until the player's first sync, and the
        // client shows that as an empty optional and not as an object of defaults.
        QCOMPARE(runTask(_controller.repo->fetchRemoteState()), std::nullopt);

        PlayerSyncState sync;
        sync.trackId = 5;
        sync.positionSeconds = 42;
        sync.volume = 0.6;
        sync.isPlaying = true;
        sync.currentPlaylistId = 1;
        sync.currentTrackTitle = QStringLiteral("Slow Sunday");
        sync.nextTrack = PlayerSyncState::NextTrack{6, QStringLiteral("Linen and Light")};
        runTask(_player.repo->playerSync(sync));

        const std::optional<QJsonObject> state = runTask(_controller.repo->fetchRemoteState());
        QVERIFY(state.has_value());
        QCOMPARE(state->value("is_playing").toBool(), true);
        QCOMPARE(state->value("volume").toDouble(), 0.6);
        QCOMPARE(state->value("current_track_title").toString(), QStringLiteral("Slow Sunday"));
        QCOMPARE(state->value("current_track_id").toInteger(), 5);
        QCOMPARE(state->value("current_playlist_id").toInteger(), 1);
        QVERIFY(QDateTime::fromString(state->value("updated_at").toString(), Qt::ISODateWithMs).isValid());

        // The event may have come in while the calls above were running. The probe has recorded it
        // in that case, and the wait returns at once.
        const auto event = probe->waitForEvent(QStringLiteral("PlaybackStateUpdated"));
        QVERIFY(event.has_value());
        QCOMPARE(event->value("channel").toString(), QStringLiteral("private-locations.1.playback-state"));
        QVERIFY2(event->value("data").isString(), "data travels as JSON text");
        // The pushed state has to equal the one fetched over HTTP in every field, the update time
        // included, so a controller sees the same whichever way it learns of a change.
        QCOMPARE(parseObject(event->value("data").toString()).value("state").toObject(), *state);

        // In autoplay the player reports no playlist.
        sync.currentPlaylistId.reset();
        sync.isPlaying = false;
        runTask(_player.repo->playerSync(sync));
        const std::optional<QJsonObject> paused = runTask(_controller.repo->fetchRemoteState());
        // isNull() is false for a key that is absent, so this demands that the server sends
        // current_playlist_id with an explicit null.
        QVERIFY(paused->value("current_playlist_id").isNull());
        QCOMPARE(paused->value("is_playing").toBool(), false);

        // Posted directly because PlayerSyncState cannot hold a word for is_playing. Three things
        // are wrong at once: the volume is 2, is_playing is not a boolean and position_seconds is
        // missing. All three are reported together, in the sorted order errorFields() gives.
        const ApiException bad = failureOf(_player.http().post(
            QStringLiteral("/player/sync"), QJsonObject{{"volume", 2}, {"is_playing", "maybe"}}));
        QCOMPARE(statusOf(bad), 422);
        QCOMPARE(errorFields(bad), (QStringList{"is_playing", "position_seconds", "volume"}));
    }

    // Follows three commands through their whole life: queued in order, pushed to the player,
    // removed when acknowledged, and dropped when they get too old. The player can therefore learn
    // of a command by polling or by push, and both have to carry the same id and type.
    void remoteCommandsAreQueuedBroadcastAcknowledgedAndExpire() {
        const auto probe = subscribedProbe(_player, QStringLiteral("private-locations.1.player-commands"));
        QVERIFY(probe);
        runTask(
            _controller.repo->postRemoteCommand(QStringLiteral("set_volume"), QJsonObject{{"volume", 0.3}}));
        runTask(_controller.repo->postRemoteCommand(QStringLiteral("play_track"),
                                                    QJsonObject{{"track_id", 7}, {"resume_playlist_id", 1}}));
        runTask(_controller.repo->postRemoteCommand(QStringLiteral("skip_next")));

        const QList<QJsonObject> pending = runTask(_player.repo->fetchPendingRemoteCommands());
        QCOMPARE(pending.size(), 3);
        QCOMPARE(pending[0].value("type").toString(), QStringLiteral("set_volume"));
        QCOMPARE(pending[0].value("payload").toObject().value("volume").toDouble(), 0.3);
        QCOMPARE(pending[1].value("payload").toObject().value("track_id").toInt(), 7);
        QCOMPARE(pending[2].value("type").toString(), QStringLiteral("skip_next"));
        // Ids grow in the order of posting, which lets the player put commands in order and pair a
        // pushed one with its queued copy.
        QVERIFY(pending[0].value("id").toInteger() < pending[1].value("id").toInteger());

        // Each command was also pushed on the player's channel, data as JSON text.
        QVERIFY(QTest::qWaitFor([&] {
            return std::count_if(probe->frames().begin(), probe->frames().end(), [](const QJsonObject &f) {
                       return f.value("event").toString() == QLatin1String("RemotePlayerCommand");
                   }) == 3;
        }));
        const auto pushed = probe->waitForEvent(QStringLiteral("RemotePlayerCommand"));
        const QJsonObject first = parseObject(pushed->value("data").toString());
        QCOMPARE(first.value("id"), pending[0].value("id"));
        QCOMPARE(first.value("type"), pending[0].value("type"));

        // The counter is read with a GET, which admin() makes when it is given no body. A missing
        // field gives -1 and not 0, so it cannot pass for a real count.
        const auto acknowledged = [this] {
            return runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
                .value("acknowledged_commands")
                .toInteger(-1);
        };
        // Only the difference is checked later, so it does not matter where the counter stands
        // when this test begins.
        const qint64 acknowledgedBefore = acknowledged();
        // The first and the third command are acknowledged and the middle one is left out, which
        // shows that ids are matched one by one and not taken as "everything up to here".
        runTask(_player.repo->ackRemoteCommands(
            {pending[0].value("id").toInteger(), pending[2].value("id").toInteger()}));
        const QList<QJsonObject> left = runTask(_player.repo->fetchPendingRemoteCommands());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].value("id"), pending[1].value("id"));
        // A second acknowledgement of the same id is harmless, and not counted again.
        runTask(_player.repo->ackRemoteCommands({pending[0].value("id").toInteger()}));
        // Three ids were sent in two calls, but one of them was a repeat, so the counter has moved
        // by two.
        QCOMPARE(acknowledged(), acknowledgedBefore + 2);

        runTask(
            _server.admin(QStringLiteral("/admin/config"), QJsonObject{{"player_command_ttl_seconds", 1}}));
        // The remaining command was queued before the lifetime was shortened to one second, so the
        // new limit has to apply to commands already waiting. The queue is polled for up to 5
        // seconds until it is empty.
        QVERIFY(QTest::qWaitFor([&] { return runTask(_player.repo->fetchPendingRemoteCommands()).isEmpty(); },
                                5000));
    }

    // Each row breaks one rule and names the one field that has to be reported. Errors inside the
    // payload use a dotted path such as payload.volume, while an unknown type is reported as plain
    // type. Track 23 exists but is not ready, and a playlist to resume does not replace the
    // missing track id.
    void remoteCommandsAreValidated_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("field");
        QTest::newRow("unknown type") << "dance" << QJsonObject() << "type";
        QTest::newRow("volume out of range")
            << "set_volume" << QJsonObject{{"volume", 1.4}} << "payload.volume";
        QTest::newRow("volume missing") << "set_volume" << QJsonObject() << "payload.volume";
        QTest::newRow("unknown playlist")
            << "set_playlist" << QJsonObject{{"playlist_id", 999}} << "payload.playlist_id";
        QTest::newRow("track not ready")
            << "play_track" << QJsonObject{{"track_id", 23}} << "payload.track_id";
        QTest::newRow("track without id")
            << "play_track" << QJsonObject{{"resume_playlist_id", 1}} << "payload.track_id";
    }

    void remoteCommandsAreValidated() {
        QFETCH(QString, type);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, field);
        const ApiException error = failureOf(_controller.repo->postRemoteCommand(type, payload));
        QCOMPARE(statusOf(error), 422);
        QCOMPARE(errorFields(error), QStringList{field});
        // A refused command must not reach the player, so the queue has to be empty after the
        // error.
        QVERIFY(runTask(_player.repo->fetchPendingRemoteCommands()).isEmpty());
    }

    // Takes one playlist from creation to deletion and follows its cover file along the way. The
    // cover is served byte for byte as uploaded, kept by a rename, replaced by a new upload and
    // removed with the playlist.
    void playlistsAreCreatedChangedAndDeleted() {
        PlaylistForm form;
        form.name = QStringLiteral("Rainy Afternoon");
        form.useInAutoPlayback = true;
        form.sortIndex = 7;
        form.cover = PlaylistForm::Cover{pngBytes(Qt::darkCyan), QStringLiteral("rain.png")};
        const PlaylistPayload created = runTask(_controller.repo->controllerCreatePlaylist(form));
        QVERIFY(created.id.has_value());
        QCOMPARE(created.name, form.name);
        QCOMPARE(created.sortIndex, 7);
        QVERIFY(created.useInAutoPlayback);
        QVERIFY(created.tracks.isEmpty());
        const RawReply cover = runTask(fetchRaw(_network, QNetworkRequest(QUrl(*created.defaultCoverUrl))));
        QCOMPARE(cover.status, 200);
        // Equal bytes mean the server stores the upload as it is; scaling or encoding it again
        // would fail here.
        QCOMPARE(cover.body, form.cover->bytes);

        // Renamed without a cover: the cover stays. With a new one: the old file is gone.
        PlaylistForm rename{QStringLiteral("Rainy Evening"), false, 2, std::nullopt};
        const PlaylistPayload renamed =
            runTask(_controller.repo->controllerUpdatePlaylist(*created.id, rename));
        QCOMPARE(renamed.name, QStringLiteral("Rainy Evening"));
        QCOMPARE(renamed.sortIndex, 2);
        QVERIFY(!renamed.useInAutoPlayback);
        // A form without a cover means "leave it as it is", so the address stays the same and not
        // only the picture.
        QCOMPARE(renamed.defaultCoverUrl, created.defaultCoverUrl);
        rename.cover = PlaylistForm::Cover{pngBytes(Qt::darkRed), QStringLiteral("red.png")};
        const PlaylistPayload recovered =
            runTask(_controller.repo->controllerUpdatePlaylist(*created.id, rename));
        // A new picture gets a new address, so a client that caches images by address does not go
        // on showing the old one.
        QVERIFY(recovered.defaultCoverUrl != created.defaultCoverUrl);
        QCOMPARE(runTask(fetchRaw(_network, QNetworkRequest(QUrl(*created.defaultCoverUrl)))).status, 404);

        const InitResponse init = runTask(_controller.repo->init());
        // The change also has to show in the list that init() returns, which is where the app
        // takes its choice of playlists from.
        QVERIFY(std::any_of(init.playlists.begin(), init.playlists.end(), [&](const PlaylistOption &option) {
            return option.id == created.id && option.name == QStringLiteral("Rainy Evening") &&
                   option.sortIndex == 2;
        }));

        runTask(_controller.repo->controllerDeletePlaylist(*created.id));
        QCOMPARE(statusOf(failureOf(_controller.repo->fetchPlaylistTracks(*created.id))), 404);
        // A second deletion is answered with 404 and not with success, so deleting is not silently
        // repeatable.
        QCOMPARE(statusOf(failureOf(_controller.repo->controllerDeletePlaylist(*created.id))), 404);
        QCOMPARE(runTask(fetchRaw(_network, QNetworkRequest(QUrl(*recovered.defaultCoverUrl)))).status, 404);
    }

    void playlistFormsAreValidated() {
        // The file name ends in .png but the bytes are plain text, so the server has to look at
        // the content to refuse it.
        PlaylistForm form{
            QStringLiteral("Bad cover"), false, std::nullopt,
            PlaylistForm::Cover{QByteArray("this is not a picture"), QStringLiteral("cover.png")}};
        const ApiException badCover = failureOf(_controller.repo->controllerCreatePlaylist(form));
        QCOMPARE(statusOf(badCover), 422);
        QCOMPARE(errorFields(badCover), QStringList{"cover"});
        QCOMPARE(humanizeApiError(badCover), QStringLiteral("The cover field must be an image."));
        // A name of spaces alone counts as missing. The cover is removed from the form first, so
        // that name is the only field left to complain about.
        form.name = QStringLiteral("   ");
        form.cover.reset();
        QCOMPARE(errorFields(failureOf(_controller.repo->controllerCreatePlaylist(form))),
                 QStringList{"name"});
        // The form still has its blank name, yet the answer is 404: the playlist is looked up
        // before the form is checked.
        QCOMPARE(statusOf(failureOf(_controller.repo->controllerUpdatePlaylist(999, form))), 404);
    }

    // Adds one found track to playlist 1 and carries it through disabling, marking as favourite,
    // reordering and removal. Each step builds on the one before, so the order of these calls
    // matters, and the playlist is fetched anew after each change to see what the server kept.
    void tracksOfAPlaylistAreManaged() {
        const QList<PlaylistTrackSummary> found =
            runTask(_controller.repo->controllerSearchTracks(1, QStringLiteral("bossa")));
        QVERIFY(!found.isEmpty());
        const PlaylistPayload before = runTask(_controller.repo->fetchPlaylistTracks(1));
        for (const PlaylistTrackSummary &track : found) {
            // The search word matches the genre here, not just titles: "bossa" finds tracks
            // labelled "Bossa nova".
            QCOMPARE(track.genreLabel, QStringLiteral("Bossa nova"));
            QVERIFY2(std::none_of(before.tracks.begin(), before.tracks.end(),
                                  [&](auto &t) { return t.id == track.id; }),
                     "search offers only tracks the playlist lacks");
        }
        const qint64 added = found.first().id;
        runTask(_controller.repo->controllerAttachTrack(1, added));
        PlaylistPayload after = runTask(_controller.repo->fetchPlaylistTracks(1));
        // A new track goes to the end of the playlist. The checks of its flags below rely on that
        // and read tracks.last().
        QCOMPARE(after.tracks.last().id, added);
        QCOMPARE(errorFields(failureOf(_controller.repo->controllerAttachTrack(1, added))),
                 QStringList{"track_id"});

        runTask(_controller.repo->disablePlaylistTrack(1, added));
        // Disabling names the playlist as well as the track, while the favourite mark is set for
        // the track alone.
        runTask(_controller.repo->setTrackFavorite(added, true));
        after = runTask(_controller.repo->fetchPlaylistTracks(1));
        QVERIFY(after.tracks.last().isDisabled);
        QVERIFY(after.tracks.last().isFavorite);
        runTask(_controller.repo->enablePlaylistTrack(1, added));
        runTask(_controller.repo->setTrackFavorite(added, false));
        after = runTask(_controller.repo->fetchPlaylistTracks(1));
        QVERIFY(!after.tracks.last().isDisabled);
        QVERIFY(!after.tracks.last().isFavorite);

        QList<qint64> reversed;
        for (const PlaylistTrackSummary &track : after.tracks) {
            // Prepending turns the order around, so the added track, which was last, comes first:
            // 1, 2, 3 becomes 3, 2, 1.
            reversed.prepend(track.id);
        }
        runTask(_controller.repo->reorderPlaylistTracks(1, reversed));
        after = runTask(_controller.repo->fetchPlaylistTracks(1));
        QCOMPARE(after.tracks.first().id, added);
        // A new order has to name each track of the playlist. Leaving out the first id makes the
        // list one short, and the server refuses it instead of guessing where the missing track
        // belongs.
        const ApiException partial = failureOf(_controller.repo->reorderPlaylistTracks(1, reversed.mid(1)));
        QCOMPARE(errorFields(partial), QStringList{"track_ids"});

        runTask(_controller.repo->controllerDetachTrack(1, added));
        after = runTask(_controller.repo->fetchPlaylistTracks(1));
        QVERIFY(
            std::none_of(after.tracks.begin(), after.tracks.end(), [&](auto &t) { return t.id == added; }));
        // Removing a track the playlist no longer has is an error on track_id, just like adding
        // one it already has.
        QCOMPARE(errorFields(failureOf(_controller.repo->controllerDetachTrack(1, added))),
                 QStringList{"track_id"});
        QCOMPARE(errorFields(failureOf(_controller.repo->disablePlaylistTrack(999, 1))),
                 QStringList{"playlist_id"});
    }

    // Each row is one request with the status and message it has to be refused with. The requests
    // have no body, so a player posting a command gets 403 and not a complaint about missing
    // fields: the role is checked before the content. In the same way an unknown member gives 404
    // although no password was sent.
    void accessRules_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << "nobody" << QByteArray("GET") << "/app/init" << 401
                                  << "Unauthenticated.";
        QTest::newRow("revoked token")
            << "revoked" << QByteArray("GET") << "/app/init" << 401 << "Unauthenticated.";
        QTest::newRow("player posts a command") << "player" << QByteArray("POST") << "/player/remote-commands"
                                                << 403 << "This action is unauthorized.";
        QTest::newRow("player creates a playlist")
            << "player" << QByteArray("POST") << "/app/controller/playlists" << 403
            << "This action is unauthorized.";
        QTest::newRow("controller asks for a track")
            << "controller" << QByteArray("GET") << "/player/next-track" << 403
            << "This action is unauthorized.";
        QTest::newRow("controller syncs")
            << "controller" << QByteArray("POST") << "/player/sync" << 403 << "This action is unauthorized.";
        QTest::newRow("unknown playlist") << "controller" << QByteArray("GET") << "/app/playlists/999/tracks"
                                          << 404 << "Playlist not found.";
        QTest::newRow("unknown member") << "controller" << QByteArray("POST")
                                        << "/app/controller/users/999/password" << 404 << "User not found.";
        // The client puts api in front of its paths, so the route named in the message is
        // api/no/such/thing although the row says /no/such/thing.
        QTest::newRow("unknown route") << "controller" << QByteArray("GET") << "/no/such/thing" << 404
                                       << "The route api/no/such/thing could not be found.";
        QTest::newRow("wrong method") << "controller" << QByteArray("DELETE") << "/app/init" << 405
                                      << "The DELETE method is not supported for route api/app/init.";
    }

    void accessRules() {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        Session nobody = newSession();
        if (who == QLatin1String("revoked")) {
            runTask(_player.api->revokeTokenOnServer());
        }
        // A reference is used because a Session owns its client and cannot be copied. Both
        // "player" and "revoked" end up with _player; for the latter its token was revoked just
        // above.
        Session &session = who == QLatin1String("controller") ? _controller
                           : who == QLatin1String("nobody")   ? nobody
                                                              : _player;
        // The request is built by hand so that a row can pair any method with any path, such as
        // DELETE on a route that only answers other methods.
        HttpRequest request;
        request.method = method;
        request.path = path;
        const ApiException error = failureOf(session.http().send(request));
        QCOMPARE(statusOf(error), status);
        QCOMPARE(bodyOf(error).value("message").toString(), message);
    }

    // Switches the venue to restricted through the admin port and then tries the ways of changing
    // playlists as a controller, who would otherwise be allowed to. Each is refused with 403, and
    // the restriction shows in init() so the app can tell beforehand.
    void restrictedVenueKeepsItsPlaylists() {
        runTask(_server.admin(QStringLiteral("/admin/location"), QJsonObject{{"restrict_manage", true}}));
        QVERIFY(runTask(_controller.repo->init()).location.restrictManage);
        const ApiException create = failureOf(
            _controller.repo->controllerCreatePlaylist(PlaylistForm{QStringLiteral("X"), false, {}, {}}));
        QCOMPARE(statusOf(create), 403);
        QCOMPARE(humanizeApiError(create),
                 QStringLiteral("Playlist management is restricted for this venue."));
        QCOMPARE(statusOf(failureOf(_controller.repo->setTrackFavorite(1, true))), 403);
        QCOMPARE(statusOf(failureOf(_controller.repo->disablePlaylistTrack(1, 1))), 403);
        QCOMPARE(statusOf(failureOf(_controller.repo->controllerAttachTrack(1, 12))), 403);
        QCOMPARE(statusOf(failureOf(_controller.repo->controllerDeletePlaylist(1))), 403);
        // Looking and remote control stay allowed.
        QVERIFY(!runTask(_controller.repo->controllerSearchTracks(1, QString())).isEmpty());
        runTask(_controller.repo->postRemoteCommand(QStringLiteral("pause")));
        // The seeded playlist still has its 11 tracks, so none of the refused calls changed it on
        // the way.
        QCOMPARE(runTask(_controller.repo->fetchPlaylistTracks(1)).tracks.size(), 11);
    }

    // A controller changes its own password and that of a venue member, and each login then works
    // only with the new one. The controller's session is used again afterwards, so changing the
    // password does not end the session that did it.
    void passwordsOfTheVenueLogins() {
        const QList<LocationUserAccount> users = runTask(_controller.repo->fetchControllerLocationUsers());
        QCOMPARE(users.size(), 3);
        // The member is found by login because the password call needs the id, which the test does
        // not want to fix.
        const auto player =
            std::find_if(users.begin(), users.end(), [](auto &u) { return u.login == "demo-player"; });
        QVERIFY(player != users.end());

        runTask(_controller.repo->controllerUpdateMyPassword(QStringLiteral("a-new-secret")));
        runTask(_controller.repo->controllerUpdateMemberPassword(player->id, QStringLiteral("player-two-2")));
        QCOMPARE(
            statusOf(failureOf(newSession().api->login(
                LoginAppRole::Controller, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")))),
            422);
        // These two calls have no comparison of their own: signIn() throws when the server
        // refuses, which fails the test.
        signIn(QStringLiteral("demo-manager"), QStringLiteral("a-new-secret"), LoginAppRole::Controller);
        signIn(QStringLiteral("demo-player"), QStringLiteral("player-two-2"), LoginAppRole::Player);

        const ApiException tooShort =
            failureOf(_controller.repo->controllerUpdateMyPassword(QStringLiteral("short")));
        // "short" has 5 characters and the rule asks for 8, so the message names the limit.
        QCOMPARE(humanizeApiError(tooShort),
                 QStringLiteral("The password field must be at least 8 characters."));
        // The password is long enough, so the refusal can only come from the player's role.
        QCOMPARE(statusOf(failureOf(_player.http().post(QStringLiteral("/app/controller/password"),
                                                        QJsonObject{{"password", "whatever-long"}}))),
                 403);
    }

    void feedbackIsValidatedAndAnswered() {
        // Feedback is sent from a session without a token, so a guest can write before signing in.
        const QString answer = runTask(newSession().api->sendFeedback(
            QStringLiteral("guest@example.org"), QStringLiteral("Lovely music."), QStringLiteral("Guest")));
        QCOMPARE(answer, QStringLiteral("Thank you! Your message has been sent."));
        const ApiException error = failureOf(newSession().api->sendFeedback(
            QStringLiteral("no-at-sign"), QStringLiteral("Hi"), QStringLiteral("Guest")));
        QCOMPARE(statusOf(error), 422);
        QCOMPARE(humanizeApiError(error), QStringLiteral("The email field must be a valid email address."));
    }

    // Recomputes the signature from the shared secret and then tries the requests that have to be
    // refused. The socket id is made up, so signing does not depend on an open connection.
    void channelAuthorization() {
        const QString channel = QStringLiteral("private-locations.1.player-commands");
        const QString auth = authorize(_player, QStringLiteral("123.456"), channel);
        // The expected form is the key, a colon and the HMAC-SHA256 in hex. The signed text here
        // is "123.456:private-locations.1.player-commands", so a signature holds for one socket
        // and one channel only.
        const QByteArray expected =
            _server.realtimeKey().toUtf8() + ':' +
            QMessageAuthenticationCode::hash("123.456:" + channel.toUtf8(), _server.realtimeSecret(),
                                             QCryptographicHash::Sha256)
                .toHex();
        QCOMPARE(auth.toUtf8(), expected);

        // Turns both outcomes into a number, 200 when the call returns and the error's status when
        // it throws, so the cases below fit on one line each.
        const auto status = [&](Session &session, QList<QPair<QString, QString>> form) {
            try {
                runTask(session.http().postForm(QStringLiteral("/broadcasting/auth"), form));
                return 200;
            } catch (const ApiException &error) {
                return statusOf(error);
            }
        };
        Session nobody = newSession();
        // Without a token the answer is 401. A signed-in user gets 403 for a channel of another
        // venue, here location 2, or for a private name the server does not know, and 422 when the
        // socket id is malformed or missing.
        QCOMPARE(status(nobody, {{"socket_id", "1.2"}, {"channel_name", channel}}), 401);
        QCOMPARE(status(_controller,
                        {{"socket_id", "1.2"}, {"channel_name", "private-locations.2.playback-state"}}),
                 403);
        QCOMPARE(status(_controller, {{"socket_id", "1.2"}, {"channel_name", "private-anything"}}), 403);
        QCOMPARE(status(_controller, {{"socket_id", "not-a-socket"}, {"channel_name", channel}}), 422);
        QCOMPARE(status(_controller, {{"channel_name", channel}}), 422);
    }

    // Leaves one playlist and one queued command behind, stops the server in the normal way and
    // starts it again on the same data folder. Nobody signs in again, so the calls at the end also
    // prove that the tokens were kept.
    void stateSurvivesARestart() {
        const PlaylistPayload created = runTask(_controller.repo->controllerCreatePlaylist(
            PlaylistForm{QStringLiteral("Kept"), false, 4, std::nullopt}));
        runTask(_controller.repo->postRemoteCommand(QStringLiteral("pause")));
        QVERIFY2(_server.stop(), qPrintable(_server.output()));
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        // Same data folder, new ports: the tokens, the playlist and the queue are still there.
        for (Session *session : {&_player, &_controller}) {
            AppServerProfile profile;
            profile.id = QStringLiteral("local");
            // The origin comes from the ready file that the second start wrote, so the sessions
            // follow the server wherever it now listens.
            profile.apiBaseUrl = _server.origin();
            session->api->setActiveServer(profile);
        }
        QCOMPARE(runTask(_controller.repo->fetchPlaylistTracks(*created.id)).name, QStringLiteral("Kept"));
        QCOMPARE(runTask(_player.repo->fetchPendingRemoteCommands()).size(), 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestDevServerApi)
#include "test_devserver_api.moc"
