// The realtime channel against the demo service: a real sign-in, a real channel authorization,
// and events that the service broadcasts because another login used the API.
#include "devserver_fixture.h"

#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "data/reverb_private_channel.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using test_support::runTask;

namespace {

// Everything one login holds: its own client with a token store in memory, so a player and a
// controller can be signed in at the same time in one process.
struct SignedIn {
    std::unique_ptr<ApiClient> api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>());
    // Keeps a raw pointer to the client, so it has to stay declared after `api`: members are
    // destroyed in reverse order, and the repository goes first.
    std::unique_ptr<PlayerRepositoryImpl> repository = std::make_unique<PlayerRepositoryImpl>(api.get());
    InitResponse init;
};

// One broadcast as the channel handed it over, kept so that the test can look at it once the event
// loop has delivered it.
struct Received {
    QString event;
    QJsonValue data;
};

} // namespace

class TestReverbDevserver : public QObject {
    Q_OBJECT

    DevServerProcess _server;

    // Finds the service, signs in and loads the init answer, in that order, because the client
    // needs its server before the login and the login before init. The test macros of Qt return
    // without a value, so they can't be used in this function, which returns a session.
    std::unique_ptr<SignedIn> signIn(LoginAppRole role, const QString &login, const QString &password) {
        auto session = std::make_unique<SignedIn>();
        // The catalogue of the service names its realtime host, port and scheme.
        const AppServersCatalog catalog = runTask(AppServersCatalog::bootstrap(_server.origin()));
        // first() needs a catalogue that lists at least one server.
        session->api->setActiveServer(catalog.profiles.first());
        // Local on purpose: what the login leaves behind has to live in the shared client, since
        // the later calls go through `repository` and that same client.
        AuthRepositoryImpl auth(session->api.get());
        runTask(auth.login(role, login, password));
        session->init = runTask(session->repository->init());
        return session;
    }

private slots:
    // When this check fails, Qt Test runs none of the tests, so they don't each wait for a service
    // that isn't there.
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    void playerReceivesACommandPostedByTheController() {
        auto player = signIn(LoginAppRole::Player, QStringLiteral("demo-player"), QStringLiteral("player-demo"));
        auto controller = signIn(LoginAppRole::Controller, QStringLiteral("demo-manager"), QStringLiteral("manager-demo"));
        // Without a realtime key no subscription could succeed; checking it here fails at once
        // instead of after a ten second wait.
        QVERIFY(!ReverbPrivateChannel::effectiveRealtime(player->init).key.isEmpty());

        // Declared before the channel, so it outlives the callback that appends to it.
        QList<Received> received;
        int subscriptions = 0;
        ReverbPrivateChannel channel(player->repository->broadcastHttp());
        const QString name = QStringLiteral("private-locations.%1.player-commands").arg(player->init.location.id);
        runTask(channel.connect(
            player->init, [&](const QString &event, const QJsonValue &data) { received.append({event, data}); }, name,
            [&subscriptions]() -> QCoro::Task<void> {
                ++subscriptions;
                co_return;
            }));
        // The command may only be posted once the subscription stands, because a broadcast sent
        // earlier isn't repeated for late subscribers.
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions, 1, 10000);

        QJsonObject payload;
        payload.insert(QStringLiteral("volume"), 0.4);
        runTask(controller->repository->postRemoteCommand(QStringLiteral("set_volume"), payload));

        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(received.first().event, QStringLiteral("RemotePlayerCommand"));
        const QJsonObject command = received.first().data.toObject();
        QCOMPARE(command.value(QStringLiteral("type")).toString(), QStringLiteral("set_volume"));
        // QCOMPARE compares doubles with a small tolerance, so 0.4 may pass through JSON text and
        // back.
        QCOMPARE(command.value(QStringLiteral("payload")).toObject().value(QStringLiteral("volume")).toDouble(), 0.4);
        // JSON numbers show up as doubles in QJsonValue; an id sent as a string would fail here.
        QVERIFY(command.value(QStringLiteral("id")).isDouble());

        // The same command waits in the queue until the player acknowledges it.
        const auto pending = runTask(player->repository->fetchPendingRemoteCommands());
        QCOMPARE(pending.size(), 1);
        runTask(player->repository->ackRemoteCommands({pending.first().value(QStringLiteral("id")).toInteger()}));
        QVERIFY(runTask(player->repository->fetchPendingRemoteCommands()).isEmpty());

        runTask(channel.dispose());
    }

    // The opposite direction: here the controller listens and the player reports. The channel name
    // comes from the controller's own init answer, so both logins must belong to the same
    // location.
    void controllerFollowsThePlayersState() {
        auto player = signIn(LoginAppRole::Player, QStringLiteral("demo-player"), QStringLiteral("player-demo"));
        auto controller = signIn(LoginAppRole::Controller, QStringLiteral("demo-manager"), QStringLiteral("manager-demo"));

        QList<Received> received;
        ReverbPrivateChannel channel(controller->repository->broadcastHttp());
        const QString name = QStringLiteral("private-locations.%1.playback-state").arg(controller->init.location.id);
        bool subscribed = false;
        runTask(channel.connect(
            controller->init, [&](const QString &event, const QJsonValue &data) { received.append({event, data}); },
            name, [&subscribed]() -> QCoro::Task<void> {
                subscribed = true;
                co_return;
            }));
        QTRY_VERIFY_WITH_TIMEOUT(subscribed, 10000);

        PlayerSyncState state;
        state.isPlaying = true;
        state.volume = 0.25;
        state.currentTrackTitle = QStringLiteral("Synced title");
        runTask(player->repository->playerSync(state));

        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
        QCOMPARE(received.first().event, QStringLiteral("PlaybackStateUpdated"));
        // The fields sit one level down, under `state`, and in snake case: `currentTrackTitle`
        // arrives as `current_track_title`.
        const QJsonObject remote = received.first().data.toObject().value(QStringLiteral("state")).toObject();
        QCOMPARE(remote.value(QStringLiteral("current_track_title")).toString(), QStringLiteral("Synced title"));
        QCOMPARE(remote.value(QStringLiteral("volume")).toDouble(), 0.25);
        QCOMPARE(remote.value(QStringLiteral("is_playing")).toBool(), true);

        runTask(channel.dispose());
    }
};

// Runs with a QCoreApplication, which gives the waits their event loop without needing a display.
QTEST_GUILESS_MAIN(TestReverbDevserver)
#include "test_reverb_devserver.moc"
