// The player end to end: a real orvanta-devserver process, the player screen's state signed in as
// the demo venue's player with the real API client, realtime channel and Qt audio player (into a
// PulseAudio null sink), and a controller that posts remote commands through the API. What the
// player applied must show in the venue state the server received by sync.

#include "data/track_disk_cache_io.h"
#include "devserver_fixture.h"
#include "player_screen_state.h"
#include "playback/playback_coordinator.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "support/captured_log.h"
#include "support/signed_in_client.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using test_support::devServerProfile;
using test_support::runTask;
using test_support::SignedIn;

// Qt Test runs the slots in the order they are declared, and they share one server, player and
// controller, so each test starts from the state the one before it left. The second test ends with
// music playing, the third ends paused at volume 0.6, and the last resumes from that pause and
// then stops the server. Moving or adding a test changes what the later ones start from.
class TestPlayerEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerProcess> _server;
    std::unique_ptr<SignedIn> _player;
    std::unique_ptr<SignedIn> _controller;
    std::unique_ptr<PlayerScreenState> _state;
    std::unique_ptr<CapturedLog> _realtimeLog;

    // Dereferences without a check, so it is for use only between a successful boot in
    // initTestCase and the reset of _state in cleanupTestCase.
    PlaybackCoordinator &coordinator() { return *_state->coordinator(); }

    // The audio output keeps its volume as a float.
    static bool near(double actual, double expected) { return std::abs(actual - expected) < 1e-4; }
    // Waits with the event loop running, so the command can arrive meanwhile. As a float 0.3 is
    // about 0.300000012, off by some 1e-8, far inside the tolerance of near().
    bool volumeIs(double expected) {
        return QTest::qWaitFor([&] { return near(coordinator().outputVolume(), expected); }, 5000);
    }

    // Counts over the whole run: a reconnect adds to the number and nothing takes it back, so
    // callers compare it with an earlier count.
    int subscriptions() const { return _realtimeLog->count(QStringLiteral("🔌 subscription_succeeded")); }

    void post(const QString &type, const QJsonObject &payload = {}) {
        runTask(_controller->repository.postRemoteCommand(type, payload));
    }

    // The venue state the server has from the player's syncs, as the controller reads it.
    QJsonObject venueState() {
        // A fetch that yields no value becomes an empty object, whose fields read as false or 0.
        return runTask(_controller->repository.fetchRemoteState()).value_or(QJsonObject());
    }

    // Polls the venue state until `matches` holds (10 s at most).
    bool venueStateBecomes(const std::function<bool(const QJsonObject &)> &matches) {
        for (int i = 0; i < 50; ++i) {
            if (matches(venueState())) {
                return true;
            }
            // The wait keeps the event loop turning, so the player can go on syncing between two
            // polls; 50 waits of 200 ms make up the 10 s.
            QTest::qWait(200);
        }
        // Fetches once more for the message, so the printed state can be newer than the last one
        // tested.
        qWarning("venue state: %s", QJsonDocument(venueState()).toJson(QJsonDocument::Compact).constData());
        return false;
    }

    // Asks the server, not the player, how many commands are still queued; a count of 0 is what
    // the tests take as everything acknowledged.
    bool queueIsEmpty() {
        return QTest::qWaitFor(
            [this] {
                const QJsonObject status =
                    runTask(_server->admin(QStringLiteral("/admin/status"), std::nullopt));
                return status.value("queued_commands").toInt() == 0;
            },
            10000);
    }

    // The music plays on: the position moves by a second.
    bool positionAdvances() {
        // Compares whole seconds: from a start of 4 it passes once the position reads 5.
        const qint64 start = coordinator().positionSecondsForSync();
        return QTest::qWaitFor([&] { return coordinator().positionSecondsForSync() >= start + 1; }, 5000);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
        // Capturing starts before the player does, so that its first subscription is already in
        // the count.
        _realtimeLog = std::make_unique<CapturedLog>("orvanta.realtime");
        _server = std::make_unique<DevServerProcess>();
        QString error;
        QVERIFY2(_server->start(&error), qPrintable(error));

        const AppServerProfile profile = devServerProfile(_server->origin(), _server->realtimePort());
        // Two separate sign-ins, so a command posted by the controller reaches the player only by
        // way of the server.
        _player = std::make_unique<SignedIn>(profile, LoginAppRole::Player, "demo-player", "player-demo");
        _controller =
            std::make_unique<SignedIn>(profile, LoginAppRole::Controller, "demo-manager", "manager-demo");

        // The screen state takes pointers into _player, so _player has to outlive it.
        _state = std::make_unique<PlayerScreenState>(
            &_player->auth, &_player->repository,
            [] { return std::make_unique<GstAudioPlayer>(resolveStreamAddress); }, [] {});
        _state->start();
        // The end of loading does not yet mean success, so the boot error is checked on its own
        // afterwards.
        QVERIFY(QTest::qWaitFor([this] { return !_state->loading(); }, 30000));
        QVERIFY2(!_state->hasBootError(), qPrintable(_state->bootError()));
        QTRY_COMPARE_WITH_TIMEOUT(subscriptions(), 1, 10000);
    }

    void cleanupTestCase() {
        // The state goes before _player, whose members it points to, and the short wait lets
        // events still pending run before the clients go too.
        _state.reset();
        QTest::qWait(100);
        _controller.reset();
        _player.reset();
        if (_server) {
            // After the last test the server is already stopped, so stop() is called a second time
            // here and has to return true for that as well.
            QVERIFY2(_server->stop(), qPrintable(_server->output()));
        }
    }

    void playsAndReportsWhatPlays() {
        // This is a toggle: it starts the music only because the player is not playing after the
        // boot.
        _state->bar()->playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator().isPlayingForSync(), 10000);
        QVERIFY(positionAdvances());
        const qint64 trackId = *coordinator().currentTrackId();
        QVERIFY(venueStateBecomes([&](const QJsonObject &state) {
            return state.value("is_playing").toBool() &&
                   state.value("current_track_id").toInteger() == trackId;
        }));
    }

    void remoteCommandsAreAppliedAcknowledgedAndReported() {
        // Each command is checked in three stages: the player applied it, the server's queue
        // emptied, and the player's sync brought the result back to the server.
        post(QStringLiteral("set_volume"), QJsonObject{{"volume", 0.3}});
        QVERIFY(volumeIs(0.3));
        QVERIFY(queueIsEmpty());
        QVERIFY(venueStateBecomes(
            [](const QJsonObject &state) { return near(state.value("volume").toDouble(), 0.3); }));

        post(QStringLiteral("pause"));
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator().isPlayingForSync(), 5000);
        QVERIFY(queueIsEmpty());
        QVERIFY(
            venueStateBecomes([](const QJsonObject &state) { return !state.value("is_playing").toBool(); }));

        // A chosen track plays at once, even while paused.
        const QList<PlaylistTrackSummary> tracks = coordinator().initPayload()->playlist->tracks;
        QVERIFY(tracks.size() >= 3);
        // Picks a track other than the current one, so that the wait below can pass only through
        // the command. If the third track is playing, the second is chosen, otherwise the third.
        const qint64 chosen =
            tracks.at(2).id == *coordinator().currentTrackId() ? tracks.at(1).id : tracks.at(2).id;
        post(QStringLiteral("play_track"), QJsonObject{{"track_id", chosen}});
        QTRY_COMPARE_WITH_TIMEOUT(coordinator().currentTrackId(), std::optional(chosen), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(coordinator().isPlayingForSync(), 10000);
        QVERIFY(queueIsEmpty());
        QVERIFY(venueStateBecomes([&](const QJsonObject &state) {
            return state.value("current_track_id").toInteger() == chosen &&
                   state.value("is_playing").toBool();
        }));

        post(QStringLiteral("skip_next"));
        QTRY_VERIFY_WITH_TIMEOUT(coordinator().currentTrackId() != std::optional(chosen), 10000);
        const qint64 next = *coordinator().currentTrackId();
        QVERIFY(queueIsEmpty());
        QVERIFY(venueStateBecomes(
            [&](const QJsonObject &state) { return state.value("current_track_id").toInteger() == next; }));
        // One acknowledgement for each of the four commands: volume, pause, play and skip. Each
        // was posted after the queue had emptied, so two of them cannot share one line.
        QVERIFY(_realtimeLog->count(QStringLiteral("🔌 WS command ack ids:")) >= 4);
    }

    void commandsPostedWhileTheChannelIsDownAreAppliedWhenItIsBack() {
        // Taken before the drop, so that a higher count later can only mean a new subscription.
        const int before = subscriptions();
        runTask(_server->admin(QStringLiteral("/admin/realtime/drop")));
        post(QStringLiteral("set_volume"), QJsonObject{{"volume", 0.6}});
        post(QStringLiteral("pause"));

        QTRY_VERIFY_WITH_TIMEOUT(subscriptions() > before, 15000);
        QVERIFY(volumeIs(0.6));
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator().isPlayingForSync(), 5000);
        QVERIFY(queueIsEmpty());
        // Both commands came in a single fetch of two over REST, made once for the whole
        // reconnect.
        QVERIFY(_realtimeLog->count(QStringLiteral("🔌 REST pending · n=2")) == 1);
        QVERIFY(venueStateBecomes([](const QJsonObject &state) {
            return near(state.value("volume").toDouble(), 0.6) && !state.value("is_playing").toBool();
        }));
    }

    // The track after the current one, once it is complete in the cache.
    std::optional<PlayerTrackPayload> cachedNext() {
        if (!QTest::qWaitFor([this] { return coordinator().prefetchedNext().has_value(); }, 10000)) {
            return std::nullopt;
        }
        // A copy, since the coordinator may move on to another track while the wait below runs the
        // event loop.
        const PlayerTrackPayload next = *coordinator().prefetchedNext();
        // Knowing the next track is not enough: its audio path is given only when the file is
        // ready, so that is polled separately, for up to 20 s.
        const bool cached = QTest::qWaitFor(
            [&] { return runTask(coordinator().diskCache().audioPathIfReady(next.id)).has_value(); }, 20000);
        return cached ? std::optional(next) : std::nullopt;
    }

    void musicGoesOnFromTheCacheWhenTheServerIsGone() {
        // The test before left the player paused, so the toggle resumes it.
        _state->bar()->playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(coordinator().isPlayingForSync(), 10000);
        // The next track is downloaded while this one plays, and the skip plays it from the file.
        const std::optional<PlayerTrackPayload> first = cachedNext();
        QVERIFY(first);
        _state->bar()->skipNext();
        QTRY_COMPARE_WITH_TIMEOUT(coordinator().currentTrackId(), std::optional(first->id), 10000);
        QVERIFY(coordinator().localFilePath());
        // After the skip another track is next. It has to be in the cache before the server stops,
        // as it is the one that must follow.
        const std::optional<PlayerTrackPayload> second = cachedNext();
        QVERIFY(second);

        QVERIFY2(_server->stop(), qPrintable(_server->output()));
        // The current track plays to its end; the cached one follows.
        QTRY_VERIFY_WITH_TIMEOUT(_state->bar()->totalKnown(), 5000);
        // Jumps close to the end so that the track finishes by itself: a total of 200 s gives
        // 198.5 s. The total has to be known first, or the target would mean nothing.
        runTask(coordinator().seek(_state->bar()->total() - 1500ms));
        QTRY_COMPARE_WITH_TIMEOUT(coordinator().currentTrackId(), std::optional(second->id), 10000);
        QVERIFY(coordinator().localFilePath());
        QTRY_VERIFY_WITH_TIMEOUT(coordinator().isPlayingForSync(), 5000);
        // The new id and the playing flag could be set with no sound moving, so the position has
        // to advance as well.
        QVERIFY(positionAdvances());
    }
};

QTEST_GUILESS_MAIN(TestPlayerEndToEnd)
#include "test_player_end_to_end.moc"
