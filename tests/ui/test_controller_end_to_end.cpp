// The controller end to end, with real processes: the demo service, the app as the venue's player
// (its own process, offscreen, into a PulseAudio null sink, signed in through the stored token),
// and the controller's real views in this process, signed in as the venue's manager and driven
// by the test. What the controller sends must reach the player, and the player's new state must
// come back to the controller's view.
#include "devserver_fixture.h"
#include "ui_harness.h"

#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "data/token_store.h"
#include "screens/controller/controller_view_values.h"
#include "screens/root_screen_state.h"
#include "support/captured_log.h"
#include "support/signed_in_client.h"
#include "support/task_runner.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using test_support::runTask;

class TestControllerEndToEnd : public QObject {
    Q_OBJECT

    DevServerProcess _server;
    QTemporaryDir _playerHome;
    QProcess _player;
    std::unique_ptr<UiHarness> _app;
    // The controller's realtime channel, the only one of this process.
    std::unique_ptr<CapturedLog> _realtimeLog;

    ControllerScreenState *controller() { return _app->shell.rootScreen()->controllerScreen(); }
    const std::optional<QJsonObject> &shown() { return controller()->remoteState(); }

    // The venue's state as the controller's view has it, until `matches` holds (15 s at most).
    bool controllerShows(const std::function<bool(const std::optional<QJsonObject> &)> &matches) {
        if (waitUntil([&] { return matches(shown()); }, 15000)) {
            return true;
        }
        qWarning("controller shows: %s; player said:\n%s",
                 shown() ? QJsonDocument(*shown()).toJson(QJsonDocument::Compact).constData() : "no state",
                 _player.readAll().constData());
        return false;
    }

    // The player process starts signed in: its token in the protected storage, its role and the
    // demo service as its server in a preference store of its own.
    void startPlayer() {
        AppServerProfile profile = test_support::devServerProfile(_server.origin(), _server.realtimePort());
        profile.id = QStringLiteral("end-to-end");
        test_support::SignedIn player(profile, LoginAppRole::Player, QStringLiteral("demo-player"),
                                      QStringLiteral("player-demo"));
        const std::optional<QString> token = runTask(player.api.tokenStore().read());
        QVERIFY(token);
        ProtectedTokenStore store;
        runTask(store.write(*token));
        QVERIFY(!store.usesMemoryFallback());

        QSettings prefs(_playerHome.filePath(QStringLiteral("Orvanta/Orvanta.conf")), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("orvanta_client_app_role"), QStringLiteral("player"));
        prefs.setValue(QStringLiteral("app_server_profile_json"),
                       QString::fromUtf8(profile.toJson().toJson()));
        prefs.sync();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _playerHome.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), _playerHome.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        _player.setProcessEnvironment(environment);
        _player.setProcessChannelMode(QProcess::MergedChannels);
        _player.start(QStringLiteral(ORVANTA_APP_PATH), {});
        QVERIFY(_player.waitForStarted());
    }

private slots:
    void initTestCase() {
        _realtimeLog = std::make_unique<CapturedLog>("orvanta.realtime");
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        startPlayer();

        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
        _app = std::make_unique<UiHarness>();
        _app->servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        QVERIFY(_app->start());
        QVERIFY(_app->signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")));
        QVERIFY(_app->waitForItem(QStringLiteral("controllerTrackRow"), 15000));
        // The player has booted and reports: its first sync reaches the controller.
        QVERIFY(controllerShows([](const auto &state) { return state && state->contains("updated_at"); }));
    }

    void cleanupTestCase() {
        _app.reset();
        _realtimeLog.reset();
        _player.terminate();
        _player.waitForFinished(10000);
        QVERIFY2(_server.stop(), qPrintable(_server.output()));
    }

    void resumeAndPause() {
        if (!controller()->playing()) {
            _app->click(_app->item(QStringLiteral("playPauseButton")));
            QVERIFY(controllerShows([](const auto &state) { return remote_state::isPlaying(state); }));
        }
        QCOMPARE(controller()->online(), ControllerScreenState::Online::Green);

        _app->click(_app->item(QStringLiteral("playPauseButton")));

        QVERIFY(controllerShows([](const auto &state) { return state && !remote_state::isPlaying(state); }));
        _app->click(_app->item(QStringLiteral("playPauseButton")));
        QVERIFY(controllerShows([](const auto &state) { return remote_state::isPlaying(state); }));
    }

    void nextPlaysAnotherTrack() {
        const std::optional<qint64> before = remote_state::currentTrackId(shown());
        QVERIFY(before);

        _app->click(_app->item(QStringLiteral("nextButton")));

        QVERIFY(controllerShows([&](const auto &state) {
            return remote_state::currentTrackId(state) && remote_state::currentTrackId(state) != before;
        }));
    }

    void volumeButtons() {
        _app->click(_app->item(QStringLiteral("volumeMinButton")));
        QCOMPARE(controller()->shownVolume(), 0.0);
        QVERIFY(controllerShows([](const auto &state) { return remote_state::volume(state) == 0.0; }));
        QVERIFY(!controller()->volumeOverride());

        _app->click(_app->item(QStringLiteral("volumeMaxButton")));
        QVERIFY(controllerShows([](const auto &state) { return remote_state::volume(state) == 1.0; }));
        QVERIFY(!controller()->volumeOverride());
    }

    void choosingAPlaylistSwitchesTheVenue() {
        const QVariantList playlists = controller()->playlists();
        QVERIFY(playlists.size() > 1);
        const int index = controller()->selectorIndex() == 2 ? 1 : 2;
        const qint64 chosen = playlists.at(index - 1).toMap().value("id").toLongLong();

        controller()->choosePlaylist(index);

        QVERIFY(controllerShows(
            [&](const auto &state) { return remote_state::currentPlaylistId(state) == chosen; }));
        QVERIFY(!controller()->pendingPlaylistId());
        QVERIFY(waitUntil(
            [&] { return controller()->shownPlaylist() && controller()->shownPlaylist()->id == chosen; }));
    }

    void playOnceOnTheVenue() {
        // A ready track other than the one the venue has loaded.
        const std::optional<qint64> current = remote_state::currentTrackId(shown());
        int wantedRow = -1;
        for (int row = 0; row < controller()->tracks()->count() && wantedRow < 0; ++row) {
            const PlaylistTrackSummary *track = controller()->tracks()->track(row);
            if (track->isReady && track->id != current) {
                wantedRow = row;
            }
        }
        QVERIFY(wantedRow >= 0);
        const qint64 wanted = controller()->tracks()->track(wantedRow)->id;
        QQuickItem *row = nullptr;
        QVERIFY(waitUntil([&] {
            row = _app->findItem([&](QQuickItem *candidate) {
                return candidate->objectName() == QLatin1String("controllerTrackRow") &&
                       candidate->property("index").toInt() == wantedRow;
            });
            return row != nullptr;
        }));

        _app->click(_app->findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("playOnVenueButton") &&
                   row->isAncestorOf(candidate);
        }));

        QVERIFY(controllerShows([&](const auto &state) {
            return remote_state::currentTrackId(state) == wanted && remote_state::isPlaying(state);
        }));
        QVERIFY(waitUntil([&] {
            return controller()
                ->tracks()
                ->data(controller()->tracks()->index(wantedRow), TrackListModel::PlayingRole)
                .toBool();
        }));
    }

    // With its channel cut, the controller still catches up: the poll after a command brings what
    // the venue did meanwhile. The channel comes back only after a backoff of a second, far beyond
    // this case.
    void aCutChannelCatchesUpThroughThePollAfterACommand() {
        const qint64 locationId = runTask(_app->shell.rootScreen()->playerRepo()->init()).location.id;
        const auto connections = [&] {
            return runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
                .value("realtime_connections")
                .toInt();
        };
        const int before = connections();
        runTask(_server.admin(
            QStringLiteral("/admin/realtime/drop"),
            QJsonObject{{"channel", QStringLiteral("private-locations.%1.playback-state").arg(locationId)}}));
        QCOMPARE(connections(), before - 1); // the player keeps its channel
        const double volume = remote_state::volume(shown()).value_or(1.0) > 0.5 ? 0.0 : 1.0;

        _app->click(_app->item(volume == 0.0 ? QStringLiteral("volumeMinButton")
                                             : QStringLiteral("volumeMaxButton")));
        // The venue applied it and reported it (read apart from the controller's view).
        QVERIFY(waitUntil([&] {
            return remote_state::volume(
                       runTask(_app->shell.rootScreen()->playerRepo()->fetchRemoteState())) == volume;
        }));
        _app->click(_app->item(QStringLiteral("nextButton")));

        QVERIFY(controllerShows([&](const auto &state) { return remote_state::volume(state) == volume; }));
        QVERIFY(!controller()->volumeOverride());
        // And the channel comes back by itself.
        QVERIFY(waitUntil(
            [&] { return _realtimeLog->count(QStringLiteral("🔌 subscription_succeeded")) == 2; }, 10000));
    }
};

QTEST_MAIN(TestControllerEndToEnd)
#include "test_controller_end_to_end.moc"
