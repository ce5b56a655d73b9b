// The player screen's state over a scripted repository and audio player: boot, the periodic
// sync, the intake of remote commands (realtime channel and pending queue, against a scripted
// Pusher server) and what the user does on the screen.

#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "data/track_disk_cache_io.h"
#include "player_screen_state.h"
#include "playback/playback_coordinator.h"
#include "support/captured_log.h"
#include "support/fake_auth_repository.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/scripted_realtime_venue.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using audio_fixtures::track;
using test_support::runTask;

namespace {

// The 7 is the location id that venueInit() puts in the init payload. Both must change together,
// or sendCommand() speaks to a channel the screen has not subscribed to.
const QString kChannel = QStringLiteral("private-locations.7.player-commands");

// The title follows the same "Track <id>" pattern as summary(), so a test can compare the
// now-playing text with the playlist row of the same id.
PlayerTrackPayload remoteTrack(qint64 id) {
    return track(id, QStringLiteral("https://127.0.0.1:9/audio/%1.mp3").arg(id), 200,
                 QStringLiteral("Track %1").arg(id));
}

PlaylistTrackSummary summary(qint64 id) {
    PlaylistTrackSummary row;
    row.id = id;
    row.title = QStringLiteral("Track %1").arg(id);
    return row;
}

// Location 7 with playlist 3 selected and three rows. Row 77 is listed although init() gives the
// repository no payload for it, so playing it fails until a test adds one. Without a key the
// realtime part stays unset, and the screen then opens no channel.
InitResponse venueInit(std::optional<QString> realtimeKey = std::nullopt) {
    InitResponse init;
    init.location.id = 7;
    init.playbackMode = QStringLiteral("playlist");
    PlaylistPayload playlist;
    playlist.id = 3;
    playlist.mode = QStringLiteral("manual");
    playlist.name = QStringLiteral("Lounge");
    playlist.tracks = {summary(1), summary(2), summary(77)};
    init.playlist = playlist;
    if (realtimeKey) {
        RealtimeConfig realtime;
        realtime.key = *realtimeKey;
        init.realtime = realtime;
    }
    return init;
}

// The same object shape serves the pending queue and the channel, so a test can deliver one
// command id by both ways and check that it is recognised.
QJsonObject command(qint64 id, const QString &type, const QJsonObject &payload = {}) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("type"), type);
    object.insert(QStringLiteral("payload"), payload);
    return object;
}

// The path matters as much as the status: it ends up in the URL of the exception, and the boot
// failure test looks for it in the log line.
ApiException failureWithBody(int status, const QJsonValue &body, const QString &path) {
    return ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "GET",
                        QUrl(QStringLiteral("http://127.0.0.1:9") + path), ApiResponse{status, {}, body});
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row.
// A case scripts the fake repository first, then creates and starts the state, and then reads the
// result from three places: the state's getters, the calls the repository recorded and the calls
// the audio player recorded. Most effects arrive on later turns of the event loop, hence the QTRY
// macros; a short qWait before a check gives something unwanted the time to happen.
class TestPlayerScreenState : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlayerRepository> _repository;
    // A plain member, so unlike the repository it lives through the whole run. Its logout count
    // adds up over the cases and a scripted failure stays until it is reset, which a new logout
    // case has to allow for.
    FakeAuthRepository _auth;
    // Borrowed from the player that the factory in makeState() hands over. It is valid only while
    // that player lives, so it must not be used once the state is gone.
    FakeAudioPlayer *_audio = nullptr;
    // Holds raw pointers to _auth and _repository and must go before them. The order of
    // declaration gives this at destruction, and cleanup() does the same by hand.
    std::unique_ptr<PlayerScreenState> _state;
    int _logouts = 0;
    // QTemporaryDir deletes the directory when it is destroyed, so it has to outlive the state
    // that works in it.
    std::unique_ptr<QTemporaryDir> _dataHome;

    // The realtime side: the API for the channel's authorization and a Pusher server.
    std::unique_ptr<ScriptedRealtimeVenue> _venue;
    // Points into _venue and is null unless the case called useRealtime().
    ScriptedRealtimeServer *_realtime = nullptr;

    // Creates the state without starting it, so that a case can still set things such as
    // firstBootRetry or urlLauncher before start().
    void makeState() {
        _state = std::make_unique<PlayerScreenState>(
            &_auth, _repository.get(),
            [this] {
                // The pointer is noted before ownership passes to the caller; this is the one way
                // the tests get at the player.
                auto player = std::make_unique<FakeAudioPlayer>();
                _audio = player.get();
                return player;
            },
            [this] { ++_logouts; });
    }

    // True means only that loading has ended. A boot that failed ends loading too, so callers
    // check hasBootError() separately. False means the wait ran out.
    bool boot() {
        makeState();
        _state->start();
        return QTest::qWaitFor([this] { return !_state->loading(); });
    }

    // A repository whose init payload has a realtime key, and a Pusher server to reach.
    void useRealtime() {
        // Call this before boot(), because the key is taken from the init payload. It replaces the
        // whole initResponse, so changes to the config or the playlists have to come after it.
        _venue = std::make_unique<ScriptedRealtimeVenue>();
        QVERIFY(_venue->start());
        _realtime = &_venue->pusher;
        _repository->http = _venue->api.http();
        _repository->initResponse = venueInit(QStringLiteral("app-key"));
    }

    // Peers are numbered in the order they connect: 0 is the first connection, 1 the one after a
    // reconnect. The count is checked first because the peer may not exist yet. What is looked for
    // is the subscribe frame that the client sent.
    bool subscribed(int peer = 0) {
        return QTest::qWaitFor([&] {
            if (_realtime->peerCount() <= peer) {
                return false;
            }
            const QStringList &received = _realtime->peer(peer).received;
            return std::any_of(received.begin(), received.end(),
                               [](const QString &frame) { return frame.contains("pusher:subscribe"); });
        });
    }

    // The data may be an object, an array or a string holding JSON, and the event name can be
    // replaced, so that a test can also send what the screen should pass over.
    void sendCommand(const QJsonValue &data, const QString &event = QStringLiteral("RemotePlayerCommand")) {
        _realtime->sendToChannel(event, data, kChannel);
    }

private slots:
    void init() {
        // A fresh application support directory, and so an empty cache, for every case.
        _dataHome = std::make_unique<QTemporaryDir>();
        // Must be set before a state or a TrackDiskCache is created, since the cache directory is
        // derived from it.
        qputenv("XDG_DATA_HOME", _dataHome->path().toUtf8());
        // The volume lives in QSettings, which the fresh data directory does not move. Without
        // these writes a value saved by one case would leak into the next. The stored false is
        // also why a normal boot in the other cases ends paused.
        PlayerVolumeStore::write(1.0);
        PlayerPlayingStore::write(false);
        _repository = std::make_unique<FakePlayerRepository>();
        _repository->initResponse = venueInit();
        // Track 1 is what the server offers at boot. Track 2 can be fetched by its id; an id that
        // is absent from tracksById is answered with a 404.
        _repository->nextTracks = {remoteTrack(1)};
        _repository->tracksById = {{2, remoteTrack(2)}};
        _logouts = 0;
    }

    void cleanup() {
        // The state goes first because it points at the repository. The wait that follows turns
        // the event loop while the repository, the venue and the data directory still exist, so
        // late work of the state finds them in place.
        _state.reset();
        // The engine lets go of its audio player on a later turn.
        QTest::qWait(20);
        _realtime = nullptr;
        _venue.reset();
        _repository.reset();
        _dataHome.reset();
    }

    // Starts by hand instead of with boot(), because the load hook has to be in place between the
    // creation of the audio player and its first load.
    void bootAppliesTheSavedVolumeBeforeTheFirstTrackAndSyncsAtOnce() {
        PlayerVolumeStore::write(0.35);
        double volumeAtFirstLoad = -1;
        makeState();
        _state->start();
        QVERIFY(_state->loading());
        QVERIFY(QTest::qWaitFor([this] { return _audio != nullptr; }));
        _audio->loadOutcome = [&](const AudioSource &) {
            // -1 marks "nothing loaded yet", so later loads do not overwrite the volume seen at
            // the first one.
            if (volumeAtFirstLoad < 0) {
                volumeAtFirstLoad = _audio->volume();
            }
            return FakeAudioPlayer::Load::Ready;
        };
        QVERIFY(QTest::qWaitFor([this] { return !_state->loading(); }));

        QCOMPARE(volumeAtFirstLoad, 0.35);
        QVERIFY(!_state->hasBootError());
        QCOMPARE(_state->nowPlayingText(), QStringLiteral("Track 1"));
        QCOMPARE(_state->barTitle(), QStringLiteral("Lounge"));
        QCOMPARE(_state->tracks()->count(), 3);
        // The first sync goes out with the boot, long before the first period has passed.
        QTRY_VERIFY_WITH_TIMEOUT(!_repository->syncs.isEmpty(), 500);
        // The boot leaves track 1 loaded but paused at 0 s, and nothing has been prefetched, so
        // the report names no next track.
        const PlayerSyncState &sync = _repository->syncs.first();
        QCOMPARE(sync.trackId, std::optional<qint64>(1));
        QCOMPARE(sync.positionSeconds, 0);
        QCOMPARE(sync.volume, 0.35);
        QVERIFY(!sync.isPlaying);
        QCOMPARE(sync.currentPlaylistId, std::optional<qint64>(3));
        QCOMPARE(sync.currentTrackTitle, std::optional<QString>(QStringLiteral("Track 1")));
        QVERIFY(!sync.nextTrack);
    }

    // Fixed: a saved volume that was no number stopped the boot for good (the heartbeat beat on).
    void bootIgnoresASavedVolumeThatIsNoVolume_data() {
        QTest::addColumn<QVariant>("saved");
        QTest::newRow("a word") << QVariant(QStringLiteral("loud"));
        QTest::newRow("a list") << QVariant(QStringList{"0.2", "0.4"});
        // A proper number, but above the full volume of 1.0.
        QTest::newRow("too loud") << QVariant(1.5);
        // Qt converts the text "nan" to a double without an error, so a check that the conversion
        // worked is not enough. Comparisons with NaN are false, which a range check has to take
        // into account.
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan"));
    }

    void bootIgnoresASavedVolumeThatIsNoVolume() {
        QFETCH(QVariant, saved);
        // Written straight into QSettings, past PlayerVolumeStore, so that the stored value can be
        // a word or a list. The names and the key must stay the same as the store's own, or the
        // case reads the 1.0 from init() instead.
        QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"))
            .setValue(QStringLiteral("orvanta_player_output_volume"), saved);

        QVERIFY2(boot(), "the player's boot never ended");

        QVERIFY(!_state->hasBootError());
        QCOMPARE(_state->nowPlayingText(), QStringLiteral("Track 1"));
        // As with no saved volume: the audio player keeps its own.
        QVERIFY2(_audio->calls.filter(QStringLiteral("volume:")).isEmpty(),
                 qPrintable(_audio->calls.join(' ')));
    }

    void syncCarriesThePrefetchedNextAndNoTrackAfterStop() {
        _repository->nextAfterStart = [](qint64) { return std::optional(remoteTrack(2)); };
        QVERIFY(boot());
        // Half a second tells cutting off from rounding: 42.5 s must be reported as 42, not 43.
        _audio->setPosition(42500ms);
        runTask(_state->coordinator()->userPressedPlayOrResume());
        // The prefetch runs on its own after play. Pausing before it is done would send a report
        // without the next track.
        QTRY_VERIFY(_state->coordinator()->prefetchedNext());

        runTask(_state->coordinator()->pause());
        QTRY_VERIFY(!_repository->syncs.isEmpty() && !_repository->syncs.last().isPlaying);
        // A copy, not a reference: stop() below adds another report, and a growing QList may move
        // its elements.
        const PlayerSyncState withNext = _repository->syncs.last();
        QCOMPARE(withNext.positionSeconds, 42);
        QVERIFY(withNext.nextTrack);
        QCOMPARE(withNext.nextTrack->id, 2);
        QCOMPARE(withNext.nextTrack->title, std::optional<QString>(QStringLiteral("Track 2")));

        runTask(_state->coordinator()->stop());
        QTRY_VERIFY(!_repository->syncs.last().trackId);
        QVERIFY(!_repository->syncs.last().currentTrackTitle);
    }

    // The boot starts paused, unless the player was playing when its process ended unexpectedly.
    void aRestartPlaysAgainOnlyWhenThePlayerWasPlaying_data() {
        QTest::addColumn<bool>("wasPlaying");
        QTest::newRow("ended while playing: plays again") << true;
        QTest::newRow("paused by a person or a command: stays paused") << false;
    }

    void aRestartPlaysAgainOnlyWhenThePlayerWasPlaying() {
        QFETCH(bool, wasPlaying);
        // Has to be written before boot(), which reads it to choose between playing and staying
        // paused.
        PlayerPlayingStore::write(wasPlaying);
        QVERIFY(boot());
        QCOMPARE(_state->coordinator()->currentTrackId(), std::optional<qint64>(1));
        QCOMPARE(_audio->playing(), wasPlaying);
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        QCOMPARE(_repository->syncs.last().isPlaying, wasPlaying);
    }

    void syncPeriodComesFromTheServer_data() {
        QTest::addColumn<qint64>("configured");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("7 s") << qint64(7) << qint64(7000);
        // Zero and negative values would make a timer fire without pause or not at all, so both
        // fall back to 3000 ms, while 7 becomes 7000 ms.
        QTest::newRow("0 gives 3 s") << qint64(0) << qint64(3000);
        QTest::newRow("negative gives 3 s") << qint64(-5) << qint64(3000);
    }

    void syncPeriodComesFromTheServer() {
        QFETCH(qint64, configured);
        QFETCH(qint64, expectedMs);
        _repository->initResponse.config.playerStatePushIntervalSeconds = configured;
        QVERIFY(boot());
        QCOMPARE(_state->syncPeriod(), std::optional(std::chrono::milliseconds(expectedMs)));
    }

    // The call column names the repository method that fails, and withResponse chooses between an
    // HTTP answer and a lost connection. The answer is the body as indented JSON, and empty when
    // there was no response; the log line then has a dash in place of the status.
    void bootFailureShowsTheWordingAndTheServersAnswer_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withResponse");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("init answered 503") << "init" << true << "Under maintenance."
                                           << "{\n  \"message\": \"Under maintenance.\"\n}"
                                           << "🌐 boot failed · 503 /api/app/init · Under maintenance.";
        QTest::newRow("next track without a response")
            << "nextTrack" << false << "Connection refused"
            << ""
            << "🌐 boot failed · — /api/player/next-track · Connection refused";
    }

    void bootFailureShowsTheWordingAndTheServersAnswer() {
        QFETCH(QString, call);
        QFETCH(bool, withResponse);
        QFETCH(QString, error);
        QFETCH(QString, answer);
        QFETCH(QString, logLine);
        _repository->failures.emplace(
            call, withResponse ? failureWithBody(503, QJsonObject{{"message", "Under maintenance."}},
                                                 QStringLiteral("/api/app/init"))
                               : FakePlayerRepository::connectionError());
        // Has to exist before the boot, since it collects the lines logged from here on.
        CapturedLog log("orvanta.api");

        QVERIFY(boot());

        QVERIFY(_state->hasBootError());
        QCOMPARE(_state->bootError(), error);
        QCOMPARE(_state->serverAnswer(), answer);
        QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join('\n')));
        // For the 503 the first line of the answer is "{", so a line "↳ {" must be there. Without
        // a response the answer is empty, and the bare arrow must not be logged either.
        QCOMPARE(log.hasLine(QStringLiteral("↳ ") + answer.section('\n', 0, 0)), withResponse);
        // No sync and no commands until a retry reaches the server.
        QCOMPARE(_state->bootRetryDelay(), std::optional<std::chrono::milliseconds>(5s));
        // The cache is empty in this case, so there is nothing to play and the error is shown
        // instead of the offline mode.
        QVERIFY(!_state->offline());
        QVERIFY(!_state->syncPeriod());
        // Far shorter than the 5 s to the first retry, so a call seen here would not come from a
        // retry.
        QTest::qWait(50);
        QCOMPARE(_repository->countOf("playerSync"), 0);
        QCOMPARE(_repository->countOf("fetchPendingRemoteCommands"), 0);
    }

    // Fixed: a boot without the server was final, and a venue that started during an outage
    // stayed silent with a full cache.
    void aBootWithoutTheServerPlaysFromTheCacheAndConnectsLater() {
        {
            // The inner scope closes this cache before the state opens its own on the same
            // directory.
            TrackDiskCache cache;
            for (qint64 id : {5, 6}) {
                audio_fixtures::cacheCompleteTrack(cache, remoteTrack(id), QByteArray(250000, 'a')); // 200 s
            }
        }
        // A scripted failure stays in force for each later call until it is cleared, so the
        // retries fail as well.
        _repository->failures.emplace(QStringLiteral("init"), FakePlayerRepository::connectionError());
        makeState();
        // Set before start(), so that three retries fit into the test; the usual first delay is 5
        // s.
        _state->firstBootRetry = 100ms;
        _state->start();

        QTRY_VERIFY(!_state->loading());
        QVERIFY(!_state->hasBootError());
        QVERIFY(_state->offline());
        const std::optional<qint64> playing = _state->coordinator()->currentTrackId();
        // The test does not fix which of the two cached tracks is chosen.
        QVERIFY(playing == 5 || playing == 6);
        // init() stored "not playing", and a boot with the server would stay paused. Without the
        // server the cached music plays all the same.
        QVERIFY(_audio->playing());
        QVERIFY(_audio->loads.last().uri.isLocalFile());
        QCOMPARE(_repository->countOf("playerSync"), 0);

        // Each retry waits twice as long as the one before.
        QList<std::chrono::milliseconds> delays{*_state->bootRetryDelay()};
        // Each round waits for one more init call to go out and then for the delay set after its
        // failure: 100 ms, second init, 200 ms, third init, 400 ms.
        while (delays.size() < 3) {
            const int inits = _repository->countOf("init");
            QTRY_COMPARE(_repository->countOf("init"), inits + 1);
            QTRY_VERIFY(_state->bootRetryDelay());
            delays << *_state->bootRetryDelay();
        }
        QCOMPARE(delays, (QList<std::chrono::milliseconds>{100ms, 200ms, 400ms}));

        // The server answers again: the boot carries on without stopping the music.
        const qsizetype loads = _audio->loads.size();
        // The next retry is already waiting its 400 ms and now succeeds, well within the time
        // QTRY_VERIFY allows.
        _repository->failures.clear();
        QTRY_VERIFY(!_state->offline());
        QVERIFY(_state->syncPeriod());
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        QCOMPARE(_repository->syncs.last().trackId, playing);
        QVERIFY(_repository->syncs.last().isPlaying);
        // No new load and no request for a next track: the cached track plays on, and only the
        // playlist and the reports come from the server.
        QCOMPARE(_audio->loads.size(), loads);
        QCOMPARE(_repository->countOf("nextTrack"), 0);
        QCOMPARE(_state->tracks()->count(), 3);
    }

    // The same outage as above with an empty cache. The retries go on while the error is shown,
    // and the first one that succeeds clears it and ends in a normal boot.
    void aBootWithoutTheServerAndNothingCachedRetriesBehindTheError() {
        _repository->failures.emplace(QStringLiteral("init"), FakePlayerRepository::connectionError());
        makeState();
        _state->firstBootRetry = 100ms;
        _state->start();
        QTRY_VERIFY(_state->hasBootError());
        QVERIFY(!_state->offline());

        _repository->failures.clear();

        QTRY_VERIFY(!_state->hasBootError());
        QVERIFY(!_state->loading());
        QCOMPARE(_state->coordinator()->currentTrackId(), std::optional<qint64>(1));
        QVERIFY(!_audio->playing()); // a normal boot: paused on the server's first track
        QVERIFY(_state->syncPeriod());
        QVERIFY(!_state->bootRetryDelay());
    }

    // A report that gets no answer shows the quiet offline mark until one gets through.
    void theOfflineMarkFollowsTheReports() {
        QVERIFY(boot());
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        QVERIFY(!_state->offline());
        _repository->offline = true;
        // A volume change sends a report at once, so the test need not wait for a period. The
        // second change uses another value so that it is a change again.
        runTask(_state->coordinator()->setAppVolume(0.5));
        QTRY_VERIFY(_state->offline());
        _repository->offline = false;
        runTask(_state->coordinator()->setAppVolume(0.6));
        QTRY_VERIFY(!_state->offline());
    }

    // Realtime is set up although nothing should connect: without a key the missing connection
    // would prove nothing.
    void screenGoneDuringBootStartsNothing() {
        useRealtime();
        // Holds the answer to init, so that dispose() falls between the request and its answer.
        // The state object itself is kept, as its getters are read afterwards.
        _repository->held = {QStringLiteral("init")};
        makeState();
        _state->start();
        QTRY_COMPARE(_repository->countOf("init"), 1);

        _state->dispose();
        _repository->release(QStringLiteral("init"));
        QTest::qWait(100);

        QVERIFY(!_state->syncPeriod());
        QVERIFY(!_state->realtimeChannel());
        QCOMPARE(_repository->countOf("playerSync"), 0);
        QCOMPARE(_repository->countOf("fetchPendingRemoteCommands"), 0);
        QCOMPARE(_realtime->peerCount(), 0);
    }

    // The default payload has no realtime key. The pending queue is read only along with a
    // channel, so it is left alone too.
    void withoutRealtimeKeyNothingListensAndNothingIsDrained() {
        CapturedLog log("orvanta.realtime");
        QVERIFY(boot());
        QTRY_COMPARE(log.count(QStringLiteral("🔌 player realtime config · key=(empty)")), 1);
        QTest::qWait(50);
        QVERIFY(!_state->realtimeChannel());
        QCOMPARE(_repository->countOf("fetchPendingRemoteCommands"), 0);
    }

    void pendingCommandsAreAppliedInOrderBeforeTheChannelOpensWithOneAcknowledgement() {
        useRealtime();
        _repository->pendingCommands = {command(5, "set_volume", {{"volume", 0.4}}), command(6, "pause")};
        // While this answer is held no connection may be opened, which shows that the channel
        // waits for the queue. The boot itself does not wait for it: boot() returns with the
        // answer still held.
        _repository->held = {QStringLiteral("fetchPendingRemoteCommands")};
        QVERIFY(boot());
        QTRY_COMPARE(_repository->countOf("fetchPendingRemoteCommands"), 1);
        QTest::qWait(100);
        QCOMPARE(_realtime->peerCount(), 0);

        _repository->release(QStringLiteral("fetchPendingRemoteCommands"));
        QVERIFY(subscribed());
        // One acknowledgement with both ids, not one for each command.
        QCOMPARE(_repository->acks, QList<QList<qint64>>{QList<qint64>({5, 6})});
        // indexOf() gives -1 for a call that never came, hence the check of volume >= 0; pause >
        // volume then proves the order.
        const qsizetype volume = _audio->calls.indexOf("volume:0.4");
        const qsizetype pause = _audio->calls.indexOf("pause");
        QVERIFY(volume >= 0 && pause > volume);
        // The subscription drains again and finds nothing left.
        QTRY_COMPARE(_repository->countOf("fetchPendingRemoteCommands"), 2);
        QTest::qWait(50);
        QCOMPARE(_repository->acks.size(), 1);
    }

    void aCommandThatComesAgainIsAppliedOnceAndAcknowledgedEachTime() {
        useRealtime();
        // The acknowledgement does not reach the server: the queue offers the command again.
        _repository->keepAcknowledged = true;
        _repository->pendingCommands = {command(9, "set_volume", {{"volume", 0.3}})};
        QVERIFY(boot());
        QVERIFY(subscribed());
        // One acknowledgement from the read before the channel opens and one from the read after
        // the subscription.
        QTRY_COMPARE(_repository->acks.size(), 2);

        // And over the channel as well.
        sendCommand(command(9, "set_volume", {{"volume", 0.3}}));
        QTRY_COMPARE(_repository->acks.size(), 3);

        for (const QList<qint64> &ack : std::as_const(_repository->acks)) {
            QCOMPARE(ack, QList<qint64>{9});
        }
        // Three deliveries and three acknowledgements, but one change of volume: a command that
        // has been applied is known by its id and only acknowledged again.
        QCOMPARE(_audio->callCount("volume:0.3"), 1);
    }

    // An acknowledgement that fails leaves the command queued at the server: a sync period later
    // the queue is read again, until the command is acknowledged; it is applied once.
    void aFailedAcknowledgementIsMadeAgainASyncPeriodLater() {
        useRealtime();
        // A period of 1 s keeps the wait for the repeated acknowledgement short.
        _repository->initResponse.config.playerStatePushIntervalSeconds = 1;
        QVERIFY(boot());
        QVERIFY(subscribed());
        // Set only after the subscription. The command is then put both in the queue and on the
        // channel, as a server would do that still holds it until it is acknowledged.
        _repository->failures.insert_or_assign(QStringLiteral("ackRemoteCommands"),
                                               FakePlayerRepository::httpError(500));
        _repository->pendingCommands = {command(30, "set_volume", {{"volume", 0.2}})};
        sendCommand(command(30, "set_volume", {{"volume", 0.2}}));
        QTRY_VERIFY(_repository->countOf("ack:30") >= 1);
        // Once a period, not over and over.
        const int tries = _repository->countOf("ack:30");
        // In 1.5 s a period of 1 s ends once or twice, so up to two more tries are right. A loop
        // that retried at once would go far beyond that.
        QTest::qWait(1500);
        QVERIFY(_repository->acks.isEmpty());
        QVERIFY2(_repository->countOf("ack:30") - tries <= 2,
                 qPrintable(QString::number(_repository->countOf("ack:30") - tries)));

        _repository->failures.clear();
        // Exactly one acknowledgement gets through; after it the queue is empty and nothing is
        // left to repeat.
        QTRY_COMPARE_WITH_TIMEOUT(_repository->acks, QList<QList<qint64>>{QList<qint64>{30}}, 5000);
        QVERIFY(_repository->pendingCommands.isEmpty());
        QCOMPARE(_audio->callCount("volume:0.2"), 1);
    }

    void channelEventsAreAppliedAndAcknowledged() {
        useRealtime();
        CapturedLog log("orvanta.realtime");
        QVERIFY(boot());
        QVERIFY(subscribed());

        // Three frames, of which one counts: the first has another event name, the second is an
        // array instead of an object, and the third is a command sent as JSON text. Because the
        // good one comes last, its acknowledgement shows that the other two have already been
        // passed over.
        sendCommand(command(20, "pause"), QStringLiteral("SomethingElse"));
        sendCommand(QJsonArray{command(21, "pause")});
        sendCommand(QString::fromUtf8(QJsonDocument(command(22, "skip_next")).toJson()));
        QTRY_COMPARE(_repository->acks.size(), 1);

        QCOMPARE(_repository->acks.first(), QList<qint64>{22});
        QCOMPARE(_audio->callCount("pause"), 0);
        QVERIFY(log.hasLine(QStringLiteral("🔌 WS command · id=22 · type=skip_next")));
        QVERIFY(log.hasLine(QStringLiteral("🔌 WS command ack ids: [22]")));
    }

    void aFailedCommandIsAppliedAgainByTheNextDrain() {
        useRealtime();
        _repository->pendingCommands = {command(11, "play_track", {{"track_id", 77}})};
        QVERIFY(boot());
        QVERIFY(subscribed());
        // Both reads of the queue, before the channel and after the subscription, try the command
        // and fail. Waiting for the second try matters: if track 77 were added earlier, that try
        // could already succeed. A failed command is neither acknowledged nor remembered as
        // applied.
        QTRY_COMPARE(_repository->countOf("trackPlayback:77"), 2);
        QVERIFY(_repository->acks.isEmpty());

        // The server learns the track; the return to the foreground resubscribes, which drains.
        _repository->tracksById.insert(77, remoteTrack(77));
        _state->onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(subscribed(1));
        QTRY_COMPARE(_repository->acks.size(), 1);
        QCOMPARE(_repository->acks.first(), QList<qint64>{11});
        QCOMPARE(_state->coordinator()->currentTrackId(), std::optional<qint64>(77));
    }

    // The sender learns the venue's new state at once, not a sync period later: every change a
    // command makes is reported as it happens.
    void anAppliedCommandIsReportedAtOnce() {
        useRealtime();
        // With a period of 600 s no periodic report can fall into the test, so a new one must come
        // from the command.
        _repository->initResponse.config.playerStatePushIntervalSeconds = 600;
        QVERIFY(boot());
        QVERIFY(subscribed());
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        // Lets the reports of the boot settle before they are counted.
        QTest::qWait(50);
        const qsizetype syncs = _repository->syncs.size();

        sendCommand(command(21, "set_volume", {{"volume", 0.25}}));

        QTRY_COMPARE(_repository->acks.size(), 1);
        QTRY_VERIFY(_repository->syncs.size() > syncs);
        QCOMPARE(_repository->syncs.last().volume, 0.25);
    }

    // Fixed: a volume drag sent one sync per step, all at once, arriving in no set order.
    void syncsGoOneAtATimeWithTheLatestStateLast() {
        _repository->initResponse.config.playerStatePushIntervalSeconds = 600;
        QVERIFY(boot());
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        QTest::qWait(50);
        const int before = _repository->countOf("playerSync");
        // The first report stays on its way while the other volumes are set. They do not queue up:
        // when it returns, one more report goes out with the state of that moment, 0.8. Four
        // changes so make two calls, before + 1 and before + 2.
        _repository->held << QStringLiteral("playerSync");
        for (const double volume : {0.2, 0.4, 0.6, 0.8}) {
            runTask(_state->coordinator()->setAppVolume(volume));
        }
        QTRY_COMPARE(_repository->countOf("playerSync"), before + 1);
        QTest::qWait(50);
        QCOMPARE(_repository->countOf("playerSync"), before + 1);

        // The hold is lifted before the release; otherwise the follow-up report would be held as
        // well.
        _repository->held.clear();
        _repository->release(QStringLiteral("playerSync"));
        QTRY_COMPARE(_repository->countOf("playerSync"), before + 2);
        QCOMPARE(_repository->syncs.last().volume, 0.8);
        QTest::qWait(50);
        QCOMPARE(_repository->countOf("playerSync"), before + 2);
    }

    void foregroundReconnectsWithoutAnExtraSync() {
        useRealtime();
        QVERIFY(boot());
        QVERIFY(subscribed());
        QTRY_VERIFY(!_repository->syncs.isEmpty());
        QTest::qWait(50);
        const qsizetype syncs = _repository->syncs.size();

        // Going inactive leaves the connection alone. Only the return to active opens a second
        // one, which is peer 1.
        _state->onApplicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(50);
        QCOMPARE(_realtime->peerCount(), 1);

        _state->onApplicationStateChanged(Qt::ApplicationActive);
        QVERIFY(subscribed(1));
        QCOMPARE(_repository->syncs.size(), syncs);
    }

    void failedPlaylistChangeShowsOneMessage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty body: the status below")
            << 500 << QJsonValue(QJsonValue::Undefined) << QStringLiteral("Server error (500).\n500");
        QTest::newRow("with a body: the message alone")
            << 500 << QJsonValue(QJsonObject{{"message", "Playlist is locked."}})
            << QStringLiteral("Playlist is locked.");
        // An empty expected text means that no message may be shown at all.
        QTest::newRow("401: nothing") << 401 << QJsonValue(QJsonValue::Undefined) << QString();
    }

    void failedPlaylistChangeShowsOneMessage() {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, message);
        // Row 0 is the automatic choice and has no playlist id, so choosing it is recorded as
        // "selectPlaylist:null". Row 1 is playlist 3, already selected.
        _repository->initResponse.playlists = {
            PlaylistOption{true, std::nullopt, "Auto", false, std::nullopt},
            PlaylistOption{false, 3, "Lounge", true, std::nullopt}};
        _repository->failures.emplace("selectPlaylist",
                                      failureWithBody(status, body, QStringLiteral("/api/app/playlist")));
        QVERIFY(boot());
        // Created after the boot, so that only messages about the playlist change are counted.
        QSignalSpy messages(_state.get(), &PlayerScreenState::message);

        _state->choosePlaylist(1); // the selected one: nothing
        QTest::qWait(20);
        QCOMPARE(_repository->countOf("selectPlaylist"), 0);
        _state->choosePlaylist(0);
        QTRY_COMPARE(_repository->countOf("selectPlaylist:null"), 1);
        QTest::qWait(50);

        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(messages.first().first().toString(), message);
        }
        // A failed change must also end the busy state.
        QVERIFY(!_state->busy());
    }

    // Rows count from 0 and follow the order in venueInit(): row 0 is track 1, row 1 is track 2,
    // row 2 is track 77.
    void tappingARowPlaysItAndTheCurrentOneRestarts() {
        QVERIFY(boot());
        _audio->setPosition(30s);
        _state->playTrack(0); // track 1, the current one
        // The current track is only moved back to the start; it is not fetched from the server
        // again.
        QTRY_COMPARE(_audio->callCount("seek:0"), 1);
        QCOMPARE(_repository->countOf("trackPlayback"), 0);

        _state->playTrack(1);
        QTRY_COMPARE(_state->coordinator()->currentTrackId(), std::optional<qint64>(2));
        QTRY_VERIFY(_state->tracks()->data(_state->tracks()->index(1), TrackListModel::CurrentRole).toBool());
        QVERIFY(!_state->tracks()->data(_state->tracks()->index(0), TrackListModel::CurrentRole).toBool());

        QSignalSpy messages(_state.get(), &PlayerScreenState::message);
        _state->playTrack(2); // unknown to the server: 404
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Not found."));
    }

    // The state is never started, since opening a link needs no boot. The replaced launcher
    // records the addresses instead of opening them, and only the https one may reach it.
    void licenceButtonOpensOnlyWebAddresses() {
        makeState();
        QList<QUrl> opened;
        _state->urlLauncher = [&](const QUrl &url) {
            opened << url;
            return true;
        };
        _state->openLicense(QStringLiteral("file:///etc/passwd"));
        _state->openLicense(QStringLiteral("ms-settings:privacy"));
        _state->openLicense(QStringLiteral("https://example.org/licence?id=4"));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/licence?id=4"))});
    }

    void logoutSignsOutThenTellsTheRootScreen() {
        QVERIFY(boot());
        _state->logout();
        // _logouts counts the callback to the root screen, which is separate from the sign-out at
        // the auth repository.
        QTRY_COMPARE(_logouts, 1);
        QCOMPARE(_auth.logouts, 1);
    }

    // Fixed: a sign-out that failed left the logout buttons disabled for good.
    void aFailedLogoutLeavesTheScreenSignedInAndTheButtonWorking() {
        QVERIFY(boot());
        // The text of the exception is shown to the user as it stands. The root screen must not be
        // told, because the user is still signed in.
        _auth.logoutFailure = std::runtime_error("the stored token could not be removed");
        QSignalSpy messages(_state.get(), &PlayerScreenState::message);
        _state->logout();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("the stored token could not be removed"));
        QVERIFY(!_state->loggingOut());
        QCOMPARE(_logouts, 0);
        // With the failure gone the same state must accept a second logout, which it does only if
        // the first one cleared loggingOut().
        _auth.logoutFailure.reset();
        _state->logout();
        QTRY_COMPARE(_logouts, 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPlayerScreenState)
#include "test_player_screen_state.moc"
