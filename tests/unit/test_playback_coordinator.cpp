/*
 * Drives a PlaybackCoordinator between a fake audio player and a fake repository, and checks what
 * both are told and what state the coordinator shows. A case scripts the fakes first (nextTracks,
 * nextAfterStart, held, failures, offline, loadOutcome), then runs bootstrap() and prepareQueue(),
 * and after that plays, skips, sends remote commands or lets the fake player end, stall or fail.
 * The coordinator's calls are tasks that runTask() finishes, while its reactions to the player
 * come later through the event loop and are awaited with the QTRY macros. Where something must not
 * happen, cases often wait a little before they look. Each case gets new fakes, a new coordinator
 * and a new data directory.
 */
#include "core/task_timeout.h"
#include "data/http_client.h"
#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "playback/playback_coordinator.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using audio_fixtures::pictureBytes;
using audio_fixtures::track;
using test_support::runTask;

namespace {

// Addresses that refuse at once, so prefetch downloads end quickly.
QString unreachableUrl(qint64 id) {
    // The id is part of the address, so a load can be traced to its track. The scheme is https
    // because the address policy accepts that whether the API itself runs over http or https.
    return QStringLiteral("https://127.0.0.1:9/audio/%1.mp3").arg(id);
}

PlayerTrackPayload remoteTrack(qint64 id) {
    return track(id, unreachableUrl(id));
}

// The playlist's id 3 is what currentPlaylistIdForSync() is expected to return for the mode
// "manual"; with "auto" the same playlist counts as autoplay. The tracks keep the default isReady
// and isDisabled, which the offline pool and the cache fill take as playable, so a case that wants
// an unplayable track changes those fields itself.
InitResponse initWithPlaylist(const QList<qint64> &readyIds, const QString &mode = QStringLiteral("manual")) {
    InitResponse init;
    init.playbackMode = QStringLiteral("playlist");
    PlaylistPayload playlist;
    playlist.id = 3;
    playlist.mode = mode;
    playlist.name = QStringLiteral("Lounge");
    for (qint64 id : readyIds) {
        PlaylistTrackSummary summary;
        summary.id = id;
        summary.title = QStringLiteral("Track %1").arg(id);
        playlist.tracks.append(summary);
    }
    init.playlist = playlist;
    return init;
}

// The size of the picture in `bytes`, read from its header; invalid when it is no picture.
QSize pictureSize(const QByteArray &bytes) {
    // The buffer need not be opened here: QImageReader opens a closed device for reading by
    // itself.
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer).size();
}

// The peak resident memory of this process, in KiB, since the last resetPeakMemory().
qint64 peakMemoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    // The text is read whole and split afterwards, since files under /proc report no useful size.
    // A line such as "VmHWM:   51200 kB" loses its six-letter label, is trimmed to "51200 kB" and
    // gives 51200.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    // Reached where there is no such file or line, as on systems without /proc. The value is only
    // logged, so no case fails because of it.
    return -1;
}

void resetPeakMemory() {
    // On Linux, writing 5 to this file sets the recorded peak back to the memory in use now.
    // Elsewhere the file does not open and nothing happens.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Text that is not a valid JSON array gives an empty array without an error, so a typing mistake
// in a case's JSON shows up as commands that were not applied.
QJsonArray commands(const QByteArray &json) {
    return QJsonDocument::fromJson(json).array();
}

} // namespace

// Qt Test runs init() and cleanup() around each case and each data row, so what one row scripts
// into the fakes is gone before the next. The private helpers above the slots are not run as
// cases, because only private slots are.
class TestPlaybackCoordinator : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dataHome;
    // Its loads list holds the sources the coordinator opened, in order. Its queueCalls list holds
    // what was handed over to follow the current source, where an empty optional means that the
    // queued source was withdrawn.
    std::unique_ptr<FakeAudioPlayer> _player;
    // Stands for the server. Its calls list names the requests in the order they came, with their
    // argument where there is one, such as "playStarted:2", "heartbeat:finished:1" or
    // "selectPlaylist:null".
    std::unique_ptr<FakePlayerRepository> _repository;
    // Stays null unless a case calls useApiAt(). The repository holds only a raw pointer to it.
    std::unique_ptr<HttpClient> _api;
    std::unique_ptr<PlaybackCoordinator> _coordinator;
    std::unique_ptr<CapturedLog> _log;
    int _changes = 0;
    // Counts the coordinator's second callback. Cases compare it before and after a step, or
    // expect exactly one call for one change of the volume.
    int _venueSnapshots = 0;

    // A case may call this again to get shorter time-outs, but has to do so before bootstrap(),
    // since a new coordinator knows nothing of what the earlier one loaded. The new object is
    // built before the assignment destroys the old one, so for a moment both are attached to the
    // same fakes.
    void makeCoordinator(PlaybackTimeouts timeouts = {}) {
        _coordinator = std::make_unique<PlaybackCoordinator>(
            _repository.get(), _player.get(), [this] { ++_changes; }, [this] { ++_venueSnapshots; },
            timeouts);
    }

    // The API the repository stands for is at `origin`: over plain http, its media may be too.
    void useApiAt(const QString &origin) {
        HttpClientOptions options;
        options.baseUrl = origin + QStringLiteral("/api");
        _api = std::make_unique<HttpClient>(options);
        // The repository must be given the new pointer each time, because the assignment above
        // destroyed the client it may have pointed to.
        _repository->http = _api.get();
    }

    // Boots and loads the first of `nextTracks`, paused.
    void bootAndPrepare() {
        // The order is needed: bootstrap() takes in the init answer, and prepareQueue() then asks
        // for the next track and loads it. Cases that want the first track to play from its cached
        // file run the two by hand and call cacheTrack() in between.
        runTask(_coordinator->bootstrap());
        runTask(_coordinator->prepareQueue());
    }

    void startPlaying() {
        runTask(_coordinator->userPressedPlayOrResume());
        QTRY_VERIFY(_repository->countOf(QStringLiteral("playStarted")) > 0);
        // The coordinator logs a prefetch line both when a next track is known and when there is
        // none, so after this wait prefetchedNext() is settled either way. The two waits look at
        // everything since the case began, which makes them meaningful for a case's first start
        // only.
        QTRY_VERIFY(_log->contains(QStringLiteral("prefetch · ")));
    }

    // Puts a finished file for the record into the coordinator's own cache, without any download,
    // and returns its path. The bytes are no real audio; that is enough because the fake player
    // does not decode them.
    QString cacheTrack(const PlayerTrackPayload &record, const QByteArray &audio = QByteArray(70000, 'a')) {
        return audio_fixtures::cacheCompleteTrack(_coordinator->diskCache(), record, audio);
    }

    // The cache's order file, most recently used first.
    QList<qint64> cacheOrder() const {
        QFile file(_coordinator->diskCache().directory() + QStringLiteral("/lru_order.json"));
        // If the file cannot be opened the text is empty, the document has no "ids" and the result
        // is an empty list. Cases that might look too early therefore use value(0), which then
        // gives 0.
        file.open(QIODevice::ReadOnly);
        QList<qint64> ids;
        for (const QJsonValue &id : QJsonDocument::fromJson(file.readAll()).object().value("ids").toArray()) {
            ids << id.toInteger();
        }
        return ids;
    }

    // The oldest track comes first and the one left most recently comes last.
    QList<qint64> historyIds() const {
        QList<qint64> ids;
        for (const PlayerTrackPayload &entry : _coordinator->history()) {
            ids << entry.id;
        }
        return ids;
    }

private slots:
    void initTestCase() {
        // Set once before any case, because Qt derives the application's data and settings
        // locations from the two names.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    }

    void init() {
        // A fresh application support directory, and so a fresh cache, for every case.
        _dataHome = std::make_unique<QTemporaryDir>();
        // Has to come before makeCoordinator(), so that the coordinator and its cache can only
        // find the new directory.
        qputenv("XDG_DATA_HOME", _dataHome->path().toUtf8());
        // Created before the coordinator, so that the lines of its construction are captured as
        // well.
        _log = std::make_unique<CapturedLog>();
        _player = std::make_unique<FakeAudioPlayer>();
        _repository = std::make_unique<FakePlayerRepository>();
        _changes = 0;
        _venueSnapshots = 0;
        makeCoordinator();
    }

    void cleanup() {
        // The coordinator goes first, since it holds raw pointers to the repository and the
        // player. The repository goes before the HTTP client it points to. The data directory goes
        // last, once nothing works in it any more.
        _coordinator.reset();
        _repository.reset();
        _api.reset();
        _player.reset();
        _log.reset();
        _dataHome.reset();
    }

    void prepareQueueLoadsTheFirstTrackPaused() {
        _repository->initResponse = initWithPlaylist({1, 2});
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();

        QVERIFY(_log->contains(QStringLiteral("🎵 init OK · playback=playlist · tracks in view=2")));
        QVERIFY(_log->contains(QStringLiteral("🎵 prepare queue · request next track…")));
        QVERIFY(_log->contains(QStringLiteral("🎵 prepare queue · #1 · Track 1")));
        QVERIFY(_log->contains(QStringLiteral("🎵 source set · #1 · 🌐 stream · await decoder…")));
        // The playlist shows two tracks, but only the one the server names as next is opened.
        QCOMPARE(_player->loads.size(), 1);
        QCOMPARE(_player->loads.first().uri, QUrl(unreachableUrl(1)));
        QCOMPARE(_player->lastTag(), QStringLiteral("track-1"));
        QVERIFY(!_player->playing());
        QCOMPARE(_coordinator->currentTrackId(), 1);
        QCOMPARE(_coordinator->displayTitle(), QStringLiteral("Track 1"));
        // Loading is not starting: the track has its title and its source, yet started() stays
        // false and no playStarted is sent until someone presses play.
        QVERIFY(!_coordinator->started());
        // A section that failed to count itself out would leave the depth above 0, and later track
        // ends would be held back as if a change were still running.
        QCOMPARE(_coordinator->busyDepth(), 0);
        QCOMPARE(_repository->countOf(QStringLiteral("playStarted")), 0);
        QVERIFY(_venueSnapshots > 0);
    }

    void coverUrl_data() {
        QTest::addColumn<QString>("trackCover");
        QTest::addColumn<QString>("playlistCover");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the track's own cover") << "https://cdn/t.png"
                                               << "https://cdn/p.png"
                                               << "https://cdn/t.png";
        QTest::newRow("the playlist's default") << QString() << "https://cdn/p.png"
                                                << "https://cdn/p.png";
        QTest::newRow("none") << QString() << QString() << QString();
    }

    void coverUrl() {
        QFETCH(QString, trackCover);
        QFETCH(QString, playlistCover);
        QFETCH(QString, expected);
        _repository->initResponse = initWithPlaylist({1});
        // A null text in the table means that the field stays unset. So the last row tests missing
        // covers, not covers that are empty texts.
        if (!playlistCover.isNull()) {
            _repository->initResponse.playlist->defaultCoverUrl = playlistCover;
        }
        PlayerTrackPayload first = remoteTrack(1);
        if (!trackCover.isNull()) {
            first.coverUrl = trackCover;
        }
        _repository->nextTracks = {first};
        bootAndPrepare();
        QCOMPARE(_coordinator->coverUrl().value_or(QString()), expected);
        // value_or() above turns a missing cover into a null text, so this line checks separately
        // that the optional is really empty.
        QCOMPARE(_coordinator->coverUrl().has_value(), !expected.isNull());
    }

    void playReportsTheStartOnceAndPrefetchesTheNext() {
        _repository->nextTracks = {remoteTrack(1)};
        // Each reported start is answered with the following id: the start of track 1 names track
        // 2 as next, the start of track 2 names track 3, and so on.
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();

        startPlaying();
        QVERIFY(_player->playing());
        QVERIFY(_coordinator->started());
        QTRY_COMPARE(_coordinator->prefetchedNext().value_or(PlayerTrackPayload()).id, 2);
        QVERIFY(_log->contains(QStringLiteral("🎵 prefetch · next #2 · Track 2 · starting cache download")));
        // The download itself fails (the address refuses) and is only logged.
        QTRY_VERIFY(_log->contains(QStringLiteral("💾 ❌ cache download failed · id=2 · ")));

        runTask(_coordinator->pause());
        // This resumes the same loaded track. The server must not hear of a second start, so the
        // count below stays at 1 after a short wait for a stray report.
        runTask(_coordinator->userPressedPlayOrResume());
        QTest::qWait(20);
        QCOMPARE(_repository->countOf(QStringLiteral("playStarted")), 1);
    }

    void aTrackEndPlaysThePrefetchedTrack() {
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();
        startPlaying();
        QTRY_VERIFY(_coordinator->prefetchedNext());

        // From here nothing drives the coordinator but the player's own signal, which is why the
        // results are awaited with QTRY.
        _player->finishTrack();
        QTRY_COMPARE(_coordinator->currentTrackId(), 2);
        QTRY_VERIFY(_player->playing());
        QVERIFY(_log->contains(QStringLiteral("🎵 ⏭️ track ended · pick next…")));
        QVERIFY(_log->contains(QStringLiteral("🎵 ⏭️ auto-advance · #2 · Track 2")));
        QTRY_VERIFY(_repository->calls.contains(QStringLiteral("heartbeat:finished:1")));
        QCOMPARE(historyIds(), QList<qint64>{1});
        // The single request is the one prepareQueue() made. The track that follows came from the
        // prefetch, without asking again.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), 1);
        QTRY_VERIFY(_repository->calls.contains(QStringLiteral("playStarted:2")));
    }

    void historyKeepsTheLastFifty() {
        for (qint64 id = 1; id <= 52; ++id) {
            _repository->nextTracks.append(remoteTrack(id));
        }
        bootAndPrepare();
        // The 51 skips leave tracks 1 to 51 behind and make 52 the current one. With room for 50,
        // track 1 falls out and the history holds 2 to 51.
        for (int skip = 0; skip < 51; ++skip) {
            runTask(_coordinator->skipToNext());
        }
        QCOMPARE(_coordinator->currentTrackId(), 52);
        QCOMPARE(_coordinator->history().size(), PlaybackCoordinator::kHistoryLimit);
        QCOMPARE(_coordinator->history().first().id, 2);
        QCOMPARE(_coordinator->history().last().id, 51);
    }

    void skipToPrevious_data() {
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<bool>("withHistory");
        QTest::addColumn<bool>("goesBack");
        // The limit belongs to going back: 3000 ms still returns to the previous track, 3001 ms
        // starts the current one again. Without a history there is nothing to return to, so the
        // position does not matter.
        QTest::newRow("exactly 3 s goes back") << 3000 << true << true;
        QTest::newRow("just above 3 s restarts") << 3001 << true << false;
        QTest::newRow("empty history at 0 s restarts") << 0 << false << false;
        QTest::newRow("empty history at 10 s restarts") << 10000 << false << false;
    }

    void skipToPrevious() {
        QFETCH(int, positionMs);
        QFETCH(bool, withHistory);
        QFETCH(bool, goesBack);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        if (withHistory) {
            // The skip puts track 1 into the history and makes track 2 the current one. Without it
            // the history is empty and track 1 stays current.
            runTask(_coordinator->skipToNext());
        }
        const qint64 current = *_coordinator->currentTrackId();
        _player->setPosition(std::chrono::milliseconds(positionMs));

        runTask(_coordinator->skipToPrevious());

        if (goesBack) {
            QCOMPARE(_coordinator->currentTrackId(), 1);
            QVERIFY(_coordinator->history().isEmpty()); // the track left is not pushed
            // Going back loads the earlier track as a new source, so there is no seek. A restart,
            // in the other branch, is exactly one seek to 0 on the source that is already loaded.
            QCOMPARE(_player->callCount(QStringLiteral("seek:0")), 0);
        } else {
            QCOMPARE(_coordinator->currentTrackId(), current);
            QCOMPARE(_player->callCount(QStringLiteral("seek:0")), 1);
        }
    }

    void playTrackFromPlaylist_data() {
        QTest::addColumn<qint64>("trackId");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("loadsNewSource");
        QTest::addColumn<int>("serverCalls");
        QTest::newRow("the current track restarts") << qint64(1) << false << false << 0;
        // Track 5 is not among the tracks the fake server knows, so the row could not pass if the
        // coordinator asked for it.
        QTest::newRow("a complete cached track needs no server") << qint64(5) << true << true << 0;
        QTest::newRow("another track is fetched") << qint64(6) << false << true << 1;
    }

    void playTrackFromPlaylist() {
        QFETCH(qint64, trackId);
        QFETCH(bool, cached);
        QFETCH(bool, loadsNewSource);
        QFETCH(int, serverCalls);
        _repository->nextTracks = {remoteTrack(1)};
        _repository->tracksById.insert(6, remoteTrack(6));
        bootAndPrepare();
        if (cached) {
            cacheTrack(remoteTrack(trackId));
        }
        // Taken after the first track was loaded, so that only a load caused by the tap counts.
        const int loadsBefore = static_cast<int>(_player->loads.size());

        runTask(_coordinator->playTrackFromPlaylist(trackId));

        QCOMPARE(_repository->countOf(QStringLiteral("trackPlayback")), serverCalls);
        QCOMPARE(_player->loads.size() > loadsBefore, loadsNewSource);
        QCOMPARE(_coordinator->currentTrackId(), trackId);
        // The current track is wound back with a seek, and another track is opened as a new
        // source. Exactly one of the two happens in a row.
        QCOMPARE(_player->callCount(QStringLiteral("seek:0")), loadsNewSource ? 0 : 1);
        QVERIFY(!_player->playing()); // paused stays paused
        if (loadsNewSource) {
            QCOMPARE(historyIds(), QList<qint64>{1});
            QCOMPARE(_player->loads.last().uri.isLocalFile(), cached);
        }
    }

    void skipToNextKeepsPlayingOrPaused_data() {
        QTest::addColumn<bool>("playing");
        QTest::newRow("paused") << false;
        QTest::newRow("playing") << true;
    }

    void skipToNextKeepsPlayingOrPaused() {
        QFETCH(bool, playing);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        if (playing) {
            startPlaying();
        }
        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), 2);
        QCOMPARE(_player->playing(), playing);
        QCOMPARE(_coordinator->started(), playing);
        // The finished report belongs to a track whose start was reported. A track skipped while
        // paused was never started, so nothing is sent for it.
        QCOMPARE(_repository->calls.contains(QStringLiteral("heartbeat:finished:1")), playing);
    }

    void prefetchedNextMustBelongToThePlaylist_data() {
        QTest::addColumn<qint64>("prefetched");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("nextTrackCalls");
        QTest::newRow("in the playlist: used") << qint64(2) << qint64(2) << 1;
        // Track 9 is what the server named after the start, but the playlist holds only 1, 2 and
        // 7. It is thrown away and the server is asked a second time, which gives track 7.
        QTest::newRow("not in the playlist: discarded") << qint64(9) << qint64(7) << 2;
    }

    void prefetchedNextMustBelongToThePlaylist() {
        QFETCH(qint64, prefetched);
        QFETCH(qint64, expected);
        QFETCH(int, nextTrackCalls);
        _repository->initResponse = initWithPlaylist({1, 2, 7});
        // Track 1 is taken by prepareQueue(). Track 7 is left as the answer to a second request,
        // which only the row with the discarded track makes.
        _repository->nextTracks = {remoteTrack(1), remoteTrack(7)};
        _repository->nextAfterStart = [prefetched](qint64) { return remoteTrack(prefetched); };
        bootAndPrepare();
        startPlaying();
        QTRY_COMPARE(_coordinator->prefetchedNext().value_or(PlayerTrackPayload()).id, prefetched);

        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), expected);
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), nextTrackCalls);
    }

    void offlineWithOnlyTheCurrentTrackCached() {
        _repository->initResponse = initWithPlaylist({1, 2});
        _repository->nextTracks = {remoteTrack(1)};
        runTask(_coordinator->bootstrap());
        // Cached between the two steps, so that prepareQueue() already opens the file and the
        // track can go on without a network.
        cacheTrack(remoteTrack(1));
        runTask(_coordinator->prepareQueue());
        QVERIFY(_player->loads.last().uri.isLocalFile());
        // Set before the start, so the report of the start brings no next track. The offline pool
        // then has nothing to offer either, because its one track is the one playing.
        _repository->offline = true;
        startPlaying();
        QVERIFY(
            _log->contains(QStringLiteral("🎵 prefetch · no next track (API empty / offline pool empty)")));

        // A skip finds nothing but the track that plays: it keeps playing.
        const qsizetype loads = _player->loads.size();
        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), 1);
        QCOMPARE(_player->loads.size(), loads);
        QVERIFY(_player->playing());

        // Its end plays it again.
        _player->finishTrack();
        // The track id does not change, so the additional load is what shows that the track was
        // started again.
        QTRY_COMPARE(_player->loads.size(), loads + 1);
        QTRY_VERIFY(_player->playing());
        QCOMPARE(_player->lastTag(), QStringLiteral("track-1"));
        QVERIFY(_log->contains(QStringLiteral("🎵 ⏭️ auto-advance · #1 · Track 1")));
    }

    void offlineFallbackButNeverOnUnauthorized_data() {
        QTest::addColumn<int>("status"); // 0: no answer at all
        QTest::addColumn<bool>("throws");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("unreachable: a cached track") << 0 << false << qint64(5);
        // A server that answers with an error is treated like one that cannot be reached: the
        // music goes on from the cache.
        QTest::newRow("server error: a cached track") << 500 << false << qint64(5);
        // A 401 is an answer about the sign-in, so the cache must not hide it. The exception
        // reaches the caller and track 1 stays the current one.
        QTest::newRow("401: no fallback, the failure propagates") << 401 << true << qint64(1);
    }

    void offlineFallbackButNeverOnUnauthorized() {
        QFETCH(int, status);
        QFETCH(bool, throws);
        QFETCH(qint64, expected);
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        cacheTrack(remoteTrack(5));
        _repository->failures.insert_or_assign(QStringLiteral("nextTrack"),
                                               status ? FakePlayerRepository::httpError(status)
                                                      : FakePlayerRepository::connectionError());
        bool thrown = false;
        try {
            runTask(_coordinator->skipToNext());
        } catch (const ApiException &error) {
            thrown = true;
            // Only a 401 may get out of the skip. If another status came through, this comparison
            // would show which.
            QCOMPARE(error.statusCode(), 401);
        }
        QCOMPARE(thrown, throws);
        QCOMPARE(_coordinator->currentTrackId(), expected);
        // Also checked after the exception: the busy section has to be left on the failing path
        // too.
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    void aTrackEndDuringABusySectionIsIgnored() {
        // Three tracks, although only two should be used. If the end were handled in addition to
        // the skip, it would take the third.
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2), remoteTrack(3)};
        bootAndPrepare();
        startPlaying();
        _repository->held.insert(QStringLiteral("nextTrack"));

        // Not passed to runTask() yet: the task runs up to the held request and waits there, which
        // leaves the coordinator busy while the case goes on.
        QCoro::Task<void> skip = _coordinator->skipToNext();
        QTRY_COMPARE(_repository->countOf(QStringLiteral("nextTrack")), 2);
        QCOMPARE(_coordinator->busyDepth(), 1);
        _player->finishTrack();
        _repository->release(QStringLiteral("nextTrack"));
        runTask(std::move(skip));
        QTest::qWait(50);

        QCOMPARE(_coordinator->currentTrackId(), 2);
        QVERIFY(!_log->contains(QStringLiteral("track ended")));
        // One request from prepareQueue() and one from the skip. The skip already replaces the
        // track that ended, so a third would mean the end was acted on as well.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), 2);
    }

    // Fixed: a track that ended while a playlist change waited on an unreachable server was never
    // handled; when the change failed, nothing played next. With no track at hand (none
    // prefetched, none cached) it is handled once the change has failed.
    void aTrackEndDuringAFailedBusySectionIsHandledAfterIt() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        startPlaying();
        QVERIFY(!_coordinator->prefetchedNext());
        _repository->held.insert(QStringLiteral("selectPlaylist"));
        // Held and failing together: the request first waits, and it throws only once it is
        // released.
        _repository->failures.emplace("selectPlaylist", FakePlayerRepository::connectionError());

        QCoro::Task<void> change = _coordinator->changePlaylist(9);
        QTRY_COMPARE(_repository->countOf(QStringLiteral("selectPlaylist")), 1);
        QCOMPARE(_coordinator->busyDepth(), 1);
        _player->finishTrack();
        QTest::qWait(20);
        QCOMPARE(_coordinator->currentTrackId(), 1);
        // Nothing has happened for the ended track yet: no new request and no finished report.
        // Both have to wait until the playlist change is over.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), 1);
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished")), 0);
        // The name is taken out of held before the release, so a later request of the same kind
        // would not be stopped again.
        _repository->held.clear();
        _repository->release(QStringLiteral("selectPlaylist"));
        // The failure still reaches whoever asked for the change. The end that was put aside is
        // handled after that, which the waits below show.
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(std::move(change)));

        QTRY_COMPARE(_coordinator->currentTrackId(), 2);
        QTRY_VERIFY(_player->playing());
        QCOMPARE(_coordinator->busyDepth(), 0);
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished:1")), 1);
        QCOMPARE(historyIds(), QList<qint64>{1});
    }

    // Fixed: a track that ended while a playlist change or a remote track waited on the server
    // left silence until the request ended (as long as the API's time-out).
    void aTrackEndDuringAStalledRequestPlaysOnAtOnce_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<bool>("requestFails");
        // No next track named at the start: only a complete cached track is at hand.
        QTest::addColumn<bool>("onlyCached");
        // The track that must play while the request is still waiting. The column after it names
        // the track that is current once the request has ended.
        QTest::addColumn<qint64>("atOnce");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("playingAfter");
        QTest::newRow("a playlist change that fails, the prefetched next")
            << QByteArray(R"({"id": 7, "type": "set_playlist", "payload": {"playlist_id": 9}})")
            << "selectPlaylist" << true << false << qint64(2) << qint64(2) << true;
        // The change succeeds after track 2 has already taken over. It then loads track 20 from
        // the new playlist and leaves it paused, as a playlist change does, so the last value is
        // false.
        QTest::newRow("a playlist change that succeeds, the prefetched next")
            << QByteArray(R"({"id": 7, "type": "set_playlist", "payload": {"playlist_id": 9}})")
            << "selectPlaylist" << false << false << qint64(2) << qint64(20) << false;
        QTest::newRow("a playlist change that fails, a cached track")
            << QByteArray(R"({"id": 7, "type": "set_playlist", "payload": {"playlist_id": 9}})")
            << "selectPlaylist" << true << true << qint64(5) << qint64(5) << true;
        // Track 2 fills the gap until the server delivers track 20, which then replaces it and
        // plays at once.
        QTest::newRow("a remote track that succeeds, the prefetched next")
            << QByteArray(R"({"id": 7, "type": "play_track", "payload": {"track_id": 20}})")
            << "trackPlayback" << false << false << qint64(2) << qint64(20) << true;
    }

    void aTrackEndDuringAStalledRequestPlaysOnAtOnce() {
        QFETCH(QByteArray, command);
        QFETCH(QString, stalled);
        QFETCH(bool, requestFails);
        QFETCH(bool, onlyCached);
        QFETCH(qint64, atOnce);
        QFETCH(qint64, after);
        QFETCH(bool, playingAfter);
        // Track 1 goes to prepareQueue(). Track 20 is there for the playlist change that succeeds;
        // the remote track 20 comes from tracksById instead.
        _repository->nextTracks = {remoteTrack(1), remoteTrack(20)};
        _repository->tracksById.insert(20, remoteTrack(20));
        if (!onlyCached) {
            _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        }
        bootAndPrepare();
        startPlaying();
        // Can be read without waiting, because startPlaying() returns only after the prefetch was
        // settled.
        QCOMPARE(_coordinator->prefetchedNext().has_value(), !onlyCached);
        if (onlyCached) {
            // Cached only now, so it could not be chosen as the next track when the playing one
            // started.
            cacheTrack(remoteTrack(5));
        }
        _repository->held.insert(stalled);
        if (requestFails) {
            _repository->failures.emplace(stalled, FakePlayerRepository::connectionError());
        }
        // Remembered so that the case can prove below that filling the gap costs no request for a
        // next track.
        const int askedForNext = _repository->countOf(QStringLiteral("nextTrack"));

        QCoro::Task<QList<qint64>> applying =
            _coordinator->applyRemoteCommands(commands("[" + command + "]"));
        QTRY_VERIFY(_repository->countOf(stalled) > 0);
        QVERIFY(_coordinator->busyDepth() > 0);
        _player->finishTrack();

        QTRY_COMPARE(_coordinator->currentTrackId().value_or(0), atOnce);
        QTRY_VERIFY(_player->playing());
        QTRY_VERIFY(_repository->calls.contains(QStringLiteral("playStarted:%1").arg(atOnce)));
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished:1")), 1);
        QCOMPARE(historyIds(), QList<qint64>{1});
        QCOMPARE(_player->lastTag(), QStringLiteral("track-%1").arg(atOnce));
        // Nothing more asked of the server, which keeps the request waiting.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), askedForNext);
        // The remote command is still running: the next track started inside its busy section and
        // did not end it.
        QVERIFY(_coordinator->busyDepth() > 0);

        _repository->held.clear();
        _repository->release(stalled);
        const QList<qint64> applied = runTask(std::move(applying));
        // Command 7 is reported as applied only if its request went through, even though music is
        // playing in both cases.
        QCOMPARE(applied, requestFails ? QList<qint64>() : QList<qint64>{7});
        QTRY_COMPARE(_coordinator->currentTrackId().value_or(0), after);
        QTRY_COMPARE(_player->playing(), playingAfter);
        QCOMPARE(_coordinator->busyDepth(), 0);
        // Leaves time for the same track end to be handled once more after the request. The count
        // below would then be 2, or the track would have changed again.
        QTest::qWait(50);
        QCOMPARE(_coordinator->currentTrackId().value_or(0), after);
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished:1")), 1);
    }

    // The player went on to the queued source by itself, or the track ended and the coordinator
    // loaded the next one: the same reports, history and state either way, only no load.
    void aJoinedSourceKeepsTheBooksOfANaturalEnd_data() {
        QTest::addColumn<bool>("join");
        QTest::newRow("the track ends") << false;
        QTest::newRow("the queued source starts") << true;
    }

    void aJoinedSourceKeepsTheBooksOfANaturalEnd() {
        QFETCH(bool, join);
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        runTask(_coordinator->bootstrap());
        // Track 2 is complete in the cache before track 1 starts, so it can be queued as a file
        // without any download.
        const QString file = cacheTrack(remoteTrack(2));
        runTask(_coordinator->prepareQueue());
        startPlaying();
        QTRY_COMPARE(_player->queued().value_or(AudioSource()).tag, QStringLiteral("track-2"));
        QCOMPARE(_player->queued()->uri, QUrl::fromLocalFile(file));
        // The three starting values are taken after track 2 was queued, so what is compared below
        // comes from the change of track alone.
        const qsizetype loads = _player->loads.size();
        const qsizetype calls = _repository->calls.size();
        const int snapshots = _venueSnapshots;

        if (join) {
            // The fake player moves on to the queued source and only reports it, so the
            // coordinator has to catch up with its state without loading anything.
            QVERIFY(_player->startQueued());
        } else {
            _player->finishTrack();
        }

        QTRY_COMPARE(_coordinator->currentTrackId().value_or(0), 2);
        QTRY_VERIFY(_repository->calls.contains(QStringLiteral("playStarted:2")));
        // The track after it follows next, from its stream: its download refuses at once.
        QTRY_COMPARE(_player->queued().value_or(AudioSource()).uri, QUrl(unreachableUrl(3)));
        // The rest of the list is compared whole, so both the order and the absence of other
        // requests are checked: track 1 is reported as finished before track 2 is reported as
        // started.
        QCOMPARE(_repository->calls.mid(calls), (QStringList{"heartbeat:finished:1", "playStarted:2"}));
        QCOMPARE(historyIds(), QList<qint64>{1});
        QVERIFY(_player->playing());
        QVERIFY(_coordinator->started());
        QCOMPARE(_coordinator->displayTitle(), QStringLiteral("Track 2"));
        QCOMPARE(_coordinator->localFilePath().value_or(QString()), file);
        QCOMPARE(_coordinator->prefetchedNext().value_or(PlayerTrackPayload()).id, 3);
        // Playing from the cache moves a file to the front of the order, and this must also happen
        // when the player joined it by itself.
        QCOMPARE(cacheOrder().value(0), 2);
        QVERIFY(_venueSnapshots > snapshots);
        QCOMPARE(_log->matching(QStringLiteral("🎵 ⏭️ auto-advance · #2 · Track 2")).size(), 1);
        // The one difference between the two rows: a joined source is already playing, while a
        // track end needs a load.
        QCOMPARE(_player->loads.size() - loads, join ? 0 : 1);
        QCOMPARE(_coordinator->busyDepth(), 0);

        // And on: the stream of track 3 follows the file of track 2.
        if (join) {
            QVERIFY(_player->startQueued());
        } else {
            _player->finishTrack();
        }
        QTRY_COMPARE(_coordinator->currentTrackId().value_or(0), 3);
        QTRY_VERIFY(_repository->calls.contains(QStringLiteral("playStarted:3")));
        // Track 3 comes from its stream, so the path of track 2's file must not be left behind.
        QVERIFY(!_coordinator->localFilePath());
        QCOMPARE(historyIds(), (QList<qint64>{1, 2}));
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished:2")), 1);
    }

    // Whatever makes the queued source wrong withdraws it; its start, reported late, is ignored.
    void theQueuedSourceIsWithdrawnWhenItNoLongerFollows_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<qint64>("current");
        // The skip makes the queued track the current one, so it can no longer be what follows.
        QTest::newRow("a skip") << QByteArray(R"({"type": "skip_next"})") << qint64(2);
        QTest::newRow("a playlist change") << QByteArray(R"({"type": "set_playlist"})") << qint64(10);
        // What follows a remote track is the return to the playlist: nothing is queued.
        QTest::newRow("a remote track")
            << QByteArray(R"({"type": "play_track", "payload": {"track_id": 77}})") << qint64(77);
        QTest::newRow("a pause") << QByteArray(R"({"type": "pause"})") << qint64(1);
        QTest::newRow("a stop") << QByteArray(R"({"type": "stop"})") << qint64(0);
    }

    void theQueuedSourceIsWithdrawnWhenItNoLongerFollows() {
        QFETCH(QByteArray, command);
        QFETCH(qint64, current);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(10)};
        _repository->tracksById.insert(77, remoteTrack(77));
        // The server does name track 78 as the one after 77. Nothing may be queued all the same,
        // because the end of a remote track leads back to the playlist.
        _repository->nextAfterStart = [](qint64 started) {
            return started == 77 ? remoteTrack(78) : remoteTrack(started + 1);
        };
        bootAndPrepare();
        startPlaying();
        QTRY_COMPARE(_player->queued().value_or(AudioSource()).tag, QStringLiteral("track-2"));
        // Queue calls made before the command are left out, so the withdrawal looked for below
        // must have been caused by it.
        const qsizetype queuedAt = _player->queueCalls.size();

        runTask(_coordinator->applyRemoteCommands(commands("[" + command + "]")));
        QTRY_COMPARE(_coordinator->currentTrackId().value_or(0), current);
        QTest::qWait(50);
        // An empty optional is how the coordinator takes a queued source back from the player.
        QVERIFY(_player->queueCalls.mid(queuedAt).contains(std::nullopt));
        QVERIFY(_player->queued().value_or(AudioSource()).tag != QStringLiteral("track-2"));
        if (current == 77) {
            QVERIFY(!_player->queued());
        }
        const QList<qint64> history = historyIds();
        const QStringList calls = _repository->calls;
        // Plays the late report of a player that had already moved on when the withdrawal came.
        // After the skip, track 2 is even the current track, yet the report must not put another
        // entry into the history or send a second start.
        emit _player->queuedSourceStarted(QStringLiteral("track-2"));
        QCOMPARE(_coordinator->currentTrackId().value_or(0), current);
        QCOMPARE(historyIds(), history);
        QTest::qWait(20);
        QCOMPARE(_repository->calls, calls);
    }

    void aResumeHandsTheNextSourceOverAgain() {
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();
        startPlaying();
        QTRY_VERIFY(_player->queued());
        runTask(_coordinator->pause());
        QTRY_VERIFY(!_player->queued());
        // The pause withdrew the queued source, and the resume sends no new start to the server.
        // The coordinator therefore has to queue track 2 again from the next track it already
        // knows.
        runTask(_coordinator->userPressedPlayOrResume());
        QTRY_COMPARE(_player->queued().value_or(AudioSource()).tag, QStringLiteral("track-2"));
    }

    void aTagThatWasNotQueuedLastIsIgnored() {
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();
        startPlaying();
        QTRY_VERIFY(_player->queued());
        // The tag is compared with that of the source queued last, track-2. A tag that does not
        // match changes neither the track nor the history, and sends nothing.
        emit _player->queuedSourceStarted(QStringLiteral("track-9"));
        QTest::qWait(20);
        QCOMPARE(_coordinator->currentTrackId(), 1);
        QVERIFY(_coordinator->history().isEmpty());
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:finished")), 0);
        QVERIFY(
            _log->contains(QStringLiteral("queued source started · track-9 · not the one queued · ignored")));
        // The one queued still joins.
        QVERIFY(_player->startQueued());
        QTRY_COMPARE(_coordinator->currentTrackId(), 2);
    }

    // What follows is queued once it is settled: the file once complete, the stream when no
    // download runs (while one runs, the end decides, see theNextTrackNeverWaitsForItsDownload).
    void theNextSourceFollowsWhatTheCacheHolds_data() {
        QTest::addColumn<bool>("nextKnown");
        // Answers to the storage's requests for the next track's audio, in order.
        QTest::addColumn<QList<int>>("storageAnswers");
        QTest::addColumn<QStringList>("queued"); // "stream", "file"
        QTest::newRow("no next track known") << false << QList<int>{} << QStringList{};
        QTest::newRow("its download fails: the stream")
            << true << QList<int>{503, 503} << QStringList{"stream"};
        QTest::newRow("its download completes: the file") << true << QList<int>{200} << QStringList{"file"};
        // The first request is the download of the next track and fails, so its stream is queued.
        // The cache fill then fetches the same track, and the finished file replaces the stream.
        QTest::newRow("its download fails, the cache fill gets it: the stream, then the file")
            << true << QList<int>{503, 200} << QStringList{"stream", "file"};
    }

    void theNextSourceFollowsWhatTheCacheHolds() {
        QFETCH(bool, nextKnown);
        QFETCH(QList<int>, storageAnswers);
        QFETCH(QStringList, queued);
        LoopbackHttpServer storage;
        int asked = 0;
        storage.on("GET", QStringLiteral("/audio/2.mp3"), [&](const LoopbackHttpServer::Request &) {
            LoopbackHttpServer::Reply reply;
            // Each request takes the next status in the list. A request beyond its end gets 404,
            // so an unexpected download cannot succeed unnoticed.
            reply.status = storageAnswers.value(asked++, 404);
            reply.body = reply.status == 200 ? QByteArray(70000, 'a') : QByteArray("{}");
            reply.contentType = reply.status == 200 ? "audio/mpeg" : "application/json";
            // The delay keeps the download running long enough to check below that nothing has
            // been queued yet.
            reply.delayMs = 300;
            return reply;
        });
        useApiAt(storage.origin());
        const PlayerTrackPayload next = track(2, storage.origin() + QStringLiteral("/audio/2.mp3"));
        _repository->initResponse = initWithPlaylist({1, 2});
        // The cache fill needs more than the playlist entry, which has no address. It gets the
        // full record of track 2 from the fake server here.
        _repository->tracksById.insert(2, next);
        _repository->nextTracks = {remoteTrack(1)};
        if (nextKnown) {
            _repository->nextAfterStart = [next](qint64) { return next; };
        }
        bootAndPrepare();
        startPlaying();
        if (nextKnown) {
            QTRY_COMPARE(asked, 1);
            // While its download runs, nothing.
            QVERIFY(_coordinator->diskCache().isDownloading(2));
            QVERIFY(_player->queueCalls.isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(asked, int(storageAnswers.size()), 5000);
        QTRY_VERIFY(!_coordinator->diskCache().isDownloading(2));
        // Time for a queue call that follows the end of the last download, or for one too many.
        QTest::qWait(100);

        QStringList kinds;
        for (const std::optional<AudioSource> &source : std::as_const(_player->queueCalls)) {
            // None of the calls may be a withdrawal: the file takes the place of the stream
            // directly.
            QVERIFY(source);
            QCOMPARE(source->tag, QStringLiteral("track-2"));
            kinds << (source->uri.isLocalFile() ? QStringLiteral("file") : QStringLiteral("stream"));
        }
        QCOMPARE(kinds, queued);
        if (!queued.isEmpty() && queued.last() == QStringLiteral("stream")) {
            QCOMPARE(_player->queued()->uri, QUrl(next.url));
        }
    }

    void aBatchOfCommandsReturnsTheAppliedIds() {
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        startPlaying();
        // The calls made while starting are forgotten, so the list below holds what the batch did
        // and nothing else.
        _player->calls.clear();

        const QList<qint64> ids = runTask(_coordinator->applyRemoteCommands(commands(
            R"([{"id": 5, "type": "pause"}, {"id": 6, "type": "dance"}, {"type": "resume"},
                "not an object", {"id": 8}])")));

        // Command 6 has an unknown type and is acknowledged all the same. The resume without an id
        // is carried out but has nothing to report. The text is passed over, and command 8 has no
        // type and is not acknowledged.
        QCOMPARE(ids, (QList<qint64>{5, 6}));
        QCOMPARE(_player->calls, (QStringList{"pause", "play"}));
        QVERIFY(_player->playing());
    }

    void remoteSetVolume_data() {
        QTest::addColumn<QByteArray>("volume");
        QTest::addColumn<double>("expected");
        QTest::newRow("above 1 is clamped") << QByteArray("1.4") << 1.0;
        QTest::newRow("in range") << QByteArray("0.35") << 0.35;
        // A value that is no number leaves the volume at 0.5, the value set at the start, and the
        // command still counts as applied.
        QTest::newRow("a text changes nothing") << QByteArray("\"loud\"") << 0.5;
    }

    void remoteSetVolume() {
        QFETCH(QByteArray, volume);
        QFETCH(double, expected);
        runTask(_coordinator->setAppVolume(0.5));
        const QList<qint64> ids = runTask(_coordinator->applyRemoteCommands(
            commands(R"([{"id": 9, "type": "set_volume", "payload": {"volume": )" + volume + "}}]")));
        QCOMPARE(ids, QList<qint64>{9});
        QCOMPARE(_coordinator->outputVolume(), expected);
        // Waited for, because a changed volume is stored only after a delay. The -1 stands for a
        // store with no value and matches none of the rows.
        QTRY_COMPARE(PlayerVolumeStore::read().value_or(-1), expected);
    }

    void setAppVolumeClamps_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.7") << 1.7 << 1.0;
        QTest::newRow("-0.2") << -0.2 << 0.0;
        QTest::newRow("0.6") << 0.6 << 0.6;
    }

    void setAppVolumeClamps() {
        QFETCH(double, volume);
        QFETCH(double, expected);
        runTask(_coordinator->setAppVolume(volume));
        // The player has the clamped volume at once. 1.7 becomes 1.0 and -0.2 becomes 0.0, and the
        // store later receives the clamped value too.
        QCOMPARE(_player->volume(), expected);
        QCOMPARE(_venueSnapshots, 1);
        QTRY_COMPARE(PlayerVolumeStore::read().value_or(-1), expected);
    }

    // Each save syncs the settings file: a burst of changes reaches the disk once it has settled,
    // and the last one is not lost when the player stops meanwhile.
    void aBurstOfVolumesIsSavedOnceSettledAndNotLostOnDispose() {
        // A known value in the store, so the case can tell an old entry from one the burst wrote.
        PlayerVolumeStore::write(0.5);
        for (const double volume : {0.2, 0.9, 0.7}) {
            runTask(_coordinator->setAppVolume(volume));
        }
        QCOMPARE(_player->volume(), 0.7);
        // The player is already at 0.7 while the store still holds 0.5: none of the three changes
        // has been written yet.
        QCOMPARE(PlayerVolumeStore::read(), 0.5);
        QTRY_COMPARE(PlayerVolumeStore::read(), 0.7);

        runTask(_coordinator->setAppVolume(0.25));
        // The save of 0.25 is still waiting here. dispose() has to write it before it returns, and
        // so the next line reads without waiting.
        runTask(_coordinator->dispose());
        QCOMPARE(PlayerVolumeStore::read(), 0.25);
    }

    void playTrackReturnsToAPlaylistAfterItEnds_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<qint64>("target");
        // A target of 0 means a return to autoplay, and the server is then sent a null playlist.
        // An empty target would mean that no return is planned at all.
        QTest::newRow("no resume playlist: autoplay")
            << QByteArray(R"({"track_id": 77})") << "selectPlaylist:null" << qint64(0);
        // The id is cut to a whole number, so 12.9 becomes 12.
        QTest::newRow("resume playlist 12") << QByteArray(R"({"track_id": 77, "resume_playlist_id": 12.9})")
                                            << "selectPlaylist:12" << qint64(12);
    }

    void playTrackReturnsToAPlaylistAfterItEnds() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, selected);
        QFETCH(qint64, target);
        _repository->nextTracks = {remoteTrack(1)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();

        const QList<qint64> ids = runTask(_coordinator->applyRemoteCommands(
            commands(R"([{"id": 4, "type": "play_track", "payload": )" + payload + "}]")));
        QCOMPARE(ids, QList<qint64>{4});
        QCOMPARE(_coordinator->currentTrackId(), 77);
        QVERIFY(_player->playing()); // at once, although the player was paused
        QCOMPARE(_coordinator->resumeTarget(), target);
        QCOMPARE(historyIds(), QList<qint64>{1});

        // Replaces the answers for the return, so track 100 can come only from a request made
        // after track 77 has ended.
        _repository->nextTracks = {remoteTrack(100)};
        _player->finishTrack();
        QTRY_COMPARE(_coordinator->currentTrackId(), 100);
        QTRY_VERIFY(_player->playing());
        QVERIFY(_repository->calls.contains(selected));
        // The playlist has to be selected before the state is read again with init. The other way
        // round, init would still describe the old playlist.
        QVERIFY(_repository->calls.indexOf(selected) <
                _repository->calls.lastIndexOf(QStringLiteral("init")));
        QVERIFY(!_coordinator->resumeTarget());
        QCOMPARE(historyIds(), QList<qint64>{1}); // the remote track is not pushed on this path
    }

    // Fixed: the answer to an earlier track's start, arriving after a skip, set the next track of
    // the track that plays now.
    void aLateStartAnswerOfAnEarlierTrackIsDropped() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        // The answers are told apart by their number: the start of track 1 names track 10, the
        // start of track 2 names track 20.
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started * 10); };
        bootAndPrepare();
        // The id is part of the held name, so the start of track 2 is answered normally while that
        // of track 1 waits.
        _repository->held << QStringLiteral("playStarted:1");
        // startPlaying() cannot be used here. It waits for the prefetch line, which does not come
        // while the answer is held back.
        runTask(_coordinator->userPressedPlayOrResume());
        QTRY_COMPARE(_repository->countOf(QStringLiteral("playStarted:1")), 1);

        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), 2);
        QTRY_VERIFY(_coordinator->prefetchedNext().has_value());
        QCOMPARE(_coordinator->prefetchedNext()->id, 20);

        _repository->held.clear();
        _repository->release(QStringLiteral("playStarted:1"));
        QTest::qWait(50);
        // The late answer named track 10. Had it been taken, the track after the current one would
        // now be wrong.
        QCOMPARE(_coordinator->prefetchedNext()->id, 20);
    }

    // Fixed: the loaded track chosen again while paused stayed paused, yet was acknowledged.
    void playTrackOfTheLoadedTrackPlaysItFromTheStart() {
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        // Away from the start on purpose, so that the position of 0 below proves that the track
        // was wound back.
        _player->setPosition(std::chrono::seconds(40));
        QVERIFY(!_player->playing());

        const QList<qint64> ids = runTask(_coordinator->applyRemoteCommands(commands(
            R"([{"id": 6, "type": "play_track", "payload": {"track_id": 1, "resume_playlist_id": 12}}])")));
        QCOMPARE(ids, QList<qint64>{6});
        QCOMPARE(_coordinator->currentTrackId(), 1);
        QVERIFY(_player->playing());
        QCOMPARE(_player->position(), std::chrono::milliseconds(0));
        // The target is taken from the command even though no new source was loaded, so the end of
        // this track still leads to playlist 12.
        QCOMPARE(_coordinator->resumeTarget(), std::optional<qint64>(12));
        QCOMPARE(_repository->countOf("trackPlayback"), 0);
    }

    // Fixed: the return to the playlist needs the server; without it the venue fell silent.
    void aRemoteTrackEndingOfflinePlaysOnFromTheCache() {
        _repository->initResponse = initWithPlaylist({1, 5, 77});
        _repository->nextTracks = {remoteTrack(1)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();
        // Of the playlist's three tracks only track 5 is cached, so the outcome does not depend on
        // which cached track is chosen.
        cacheTrack(remoteTrack(5));
        runTask(_coordinator->applyRemoteCommands(commands(
            R"([{"id": 4, "type": "play_track", "payload": {"track_id": 77, "resume_playlist_id": 12}}])")));
        QCOMPARE(_coordinator->currentTrackId(), 77);

        _repository->offline = true;
        _player->finishTrack();

        QTRY_COMPARE(_coordinator->currentTrackId(), 5);
        QTRY_VERIFY(_player->playing());
        QVERIFY(_player->loads.last().uri.isLocalFile());
        // The return was tried and given up. The target is cleared, so the end of track 5 does not
        // lead to another try.
        QVERIFY(!_coordinator->resumeTarget());
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    void aSkipKeepsTheResumeTarget() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();
        runTask(_coordinator->applyRemoteCommands(commands(
            R"([{"id": 4, "type": "play_track", "payload": {"track_id": 77, "resume_playlist_id": 12}}])")));
        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), 2);
        // The skip replaced the remote track with track 2, but the planned return to playlist 12
        // stays for when the music gets to an end.
        QCOMPARE(_coordinator->resumeTarget(), 12);
    }

    void aFailedCommandIsNotAcknowledged_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("resumeTargetSet");
        // The target is already set when the track is requested, so it remains although the
        // request fails. In the next row the bad playlist id is rejected before the target is
        // touched.
        QTest::newRow("a track the server does not know")
            << QByteArray(R"({"id": 4, "type": "play_track", "payload": {"track_id": 404}})") << "play_track"
            << true;
        QTest::newRow("a resume playlist that is a text")
            << QByteArray(
                   R"({"id": 4, "type": "play_track", "payload": {"track_id": 77, "resume_playlist_id": "x"}})")
            << "play_track" << false;
        QTest::newRow("a playlist id that is a text")
            << QByteArray(R"({"id": 4, "type": "set_playlist", "payload": {"playlist_id": "x"}})")
            << "set_playlist" << false;
    }

    void aFailedCommandIsNotAcknowledged() {
        QFETCH(QByteArray, command);
        QFETCH(QString, type);
        QFETCH(bool, resumeTargetSet);
        _repository->nextTracks = {remoteTrack(1)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();

        // A pause with the id 5 is added behind the failing command, to show that one failure does
        // not stop the rest of the batch.
        const QList<qint64> ids = runTask(
            _coordinator->applyRemoteCommands(commands("[" + command + R"(, {"id": 5, "type": "pause"}])")));

        QCOMPARE(ids, QList<qint64>{5}); // the batch goes on
        QCOMPARE(_log->matching(QStringLiteral("Orvanta: remote command \"%1\" failed: ").arg(type)).size(),
                 1);
        QCOMPARE(_coordinator->resumeTarget().has_value(), resumeTargetSet);
        QCOMPARE(_coordinator->currentTrackId(), 1);
        // A text as the playlist id is refused locally. It must not be sent as null, since that
        // would switch the server to autoplay.
        QCOMPARE(_repository->countOf(QStringLiteral("selectPlaylist")), 0);
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    void setPlaylistWithAnEmptyPayloadSwitchesToAutoplay() {
        // Track 1 is loaded first, the skip takes track 2, and track 10 is what the switch to
        // autoplay loads.
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2), remoteTrack(10)};
        bootAndPrepare();
        startPlaying();
        runTask(_coordinator->skipToNext());
        QCOMPARE(historyIds(), QList<qint64>{1});

        const QList<qint64> ids =
            runTask(_coordinator->applyRemoteCommands(commands(R"([{"id": 3, "type": "set_playlist"}])")));

        QCOMPARE(ids, QList<qint64>{3});
        QVERIFY(_log->contains(QStringLiteral("🎵 switch playback · autoplay")));
        QVERIFY(_repository->calls.contains(QStringLiteral("selectPlaylist:null")));
        QCOMPARE(_coordinator->currentTrackId(), 10);
        // A playlist change leaves its first track loaded but paused, even though music was
        // playing before. History, next track and the started mark belong to the old playlist and
        // are dropped.
        QVERIFY(!_player->playing());
        QVERIFY(!_coordinator->started());
        QVERIFY(_coordinator->history().isEmpty());
        QVERIFY(!_coordinator->prefetchedNext());
        QCOMPARE(_coordinator->busyDepth(), 0);
        // The new source follows track ends again.
        _repository->nextTracks = {remoteTrack(11)};
        _player->finishTrack();
        QTRY_COMPARE(_coordinator->currentTrackId(), 11);
    }

    void stopUnloadsTheTrackAndKeepsTheRest() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        _repository->nextAfterStart = [](qint64) { return remoteTrack(8); };
        bootAndPrepare();
        startPlaying();
        runTask(_coordinator->skipToNext());
        QTRY_VERIFY(_coordinator->prefetchedNext());

        runTask(_coordinator->applyRemoteCommands(commands(R"([{"id": 1, "type": "stop"}])")));

        QVERIFY(!_coordinator->currentTrackId());
        QVERIFY(!_coordinator->currentTrack());
        QCOMPARE(_coordinator->displayTitle(), QString());
        QVERIFY(!_coordinator->localFilePath());
        QVERIFY(!_player->playing());
        // Stopping takes away the track and all that describes it, but keeps the history and the
        // known next track.
        QCOMPARE(historyIds(), QList<qint64>{1});
        QVERIFY(_coordinator->prefetchedNext());
        QCOMPARE(_coordinator->currentTrackTitleForSync(), std::nullopt);
    }

    // ---- audio sources ----

    void aCompleteCachedTrackPlaysFromItsFile() {
        _repository->nextTracks = {remoteTrack(5)};
        runTask(_coordinator->bootstrap());
        // The file has to be in place before prepareQueue(), which decides between file and stream
        // when it sets the source.
        const QString path = cacheTrack(remoteTrack(5));
        runTask(_coordinator->prepareQueue());

        QCOMPARE(_player->loads.last().uri, QUrl::fromLocalFile(path));
        QVERIFY(_log->contains(QStringLiteral("🎵 source set · #5 · 📁 file · await decoder…")));
        QCOMPARE(_coordinator->localFilePath(), path);
    }

    void aDamagedCachedFileFallsBackToTheStream() {
        _repository->nextTracks = {remoteTrack(5)};
        // Files fail to open and streams succeed, so the two loads below must be the file first
        // and then the address of the same track.
        _player->loadOutcome = [](const AudioSource &source) {
            return source.uri.isLocalFile() ? FakeAudioPlayer::Load::Fail : FakeAudioPlayer::Load::Ready;
        };
        runTask(_coordinator->bootstrap());
        const QString path = cacheTrack(remoteTrack(5));
        runTask(_coordinator->prepareQueue());

        QCOMPARE(_player->loads.size(), 2);
        QCOMPARE(_player->loads.last().uri, QUrl(unreachableUrl(5)));
        QCOMPARE(_player->lastTag(), QStringLiteral("track-5"));
        QVERIFY(_log->contains(QStringLiteral(
            "🎵 ⚠️ file open failed · #5 · Could not open the source. · fallback → stream")));
        QVERIFY(!_coordinator->localFilePath());
        // The bad file is deleted and no longer counts as ready, so the next time this track comes
        // up it is not opened from the cache again.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(runTask(_coordinator->diskCache().audioPathIfReady(5)), std::nullopt);
        QCOMPARE(_coordinator->currentTrackId(), 5);
    }

    void aFailingStreamIsFinal() {
        _repository->nextTracks = {remoteTrack(1)};
        _player->loadOutcome = [](const AudioSource &) { return FakeAudioPlayer::Load::Fail; };
        runTask(_coordinator->bootstrap());
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(_coordinator->prepareQueue()));
        QVERIFY(
            _log->contains(QStringLiteral("🎵 ❌ setAudioSource failed · #1 · Could not open the source.")));
        // There is no second try on the same address, and here no cached track that could take its
        // place.
        QCOMPARE(_player->loads.size(), 1);
        QCOMPARE(_coordinator->busyDepth(), 0);
        // The current track fields already point to the track that failed.
        QCOMPARE(_coordinator->currentTrackId(), 1);
    }

    void timeOuts_data() {
        QTest::addColumn<bool>("hangs"); // false: set, but the decoder never gets ready
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("a stream whose decoder never gets ready") << false << false;
        QTest::newRow("a cached file whose source set hangs: no fall back") << true << true;
    }

    void timeOuts() {
        QFETCH(bool, hangs);
        QFETCH(bool, fromCache);
        // Both bounds are far below the 10 s that runTask() is given, so the exception comes from
        // the coordinator and not from the helper.
        makeCoordinator(PlaybackTimeouts{.sourceSet = 1s, .decoderReady = 1s, .download = {}});
        _repository->nextTracks = {remoteTrack(5)};
        _player->loadOutcome = [hangs](const AudioSource &) {
            return hangs ? FakeAudioPlayer::Load::Hang : FakeAudioPlayer::Load::NeverReady;
        };
        runTask(_coordinator->bootstrap());
        if (fromCache) {
            cacheTrack(remoteTrack(5));
        }

        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(_coordinator->prepareQueue(), 10s));

        // The decoder line needs a source that was set without getting ready. When setting the
        // source already hangs, that step is not reached and only the second line appears.
        QCOMPARE(_log->contains(QStringLiteral("🎵 ❌ decoder not ready · #5 · 1s timeout")), !hangs);
        QVERIFY(_log->contains(QStringLiteral("🎵 ❌ setAudioSource hang · #5 · 1s timeout")));
        QCOMPARE(_player->loads.size(), 1);
        // The player is told to stop, so a source that becomes ready late does not start to sound.
        QCOMPARE(_player->calls.last(), QStringLiteral("stop"));
        QCOMPARE(_coordinator->busyDepth(), 0);
        if (fromCache) {
            // A time-out says nothing about the file itself. It is kept, unlike one that fails to
            // open, and the single load shows that the stream was not tried.
            QVERIFY(runTask(_coordinator->diskCache().audioPathIfReady(5)));
        }
    }

    void tagsOfACachedFile_data() {
        QTest::addColumn<QString>("recordTitle");
        QTest::addColumn<QList<QByteArray>>("pictures");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QByteArray>("expectedCover");
        const QByteArray png = pictureBytes(QSize(64, 64), "PNG");
        QTest::newRow("a blank record title takes the tag title")
            << "  " << QList<QByteArray>{png} << "Tag Title" << png;
        QTest::newRow("the record's title is kept")
            << "Server Title" << QList<QByteArray>{} << "Server Title" << QByteArray();
        // Only the first picture is looked at. If it is empty there is no cover, even though the
        // second one is a valid PNG.
        QTest::newRow("an empty first picture: no cover, the second is not used")
            << "Server Title" << QList<QByteArray>{QByteArray(), png} << "Server Title" << QByteArray();
    }

    void tagsOfACachedFile() {
        QFETCH(QString, recordTitle);
        QFETCH(QList<QByteArray>, pictures);
        QFETCH(QString, expectedTitle);
        QFETCH(QByteArray, expectedCover);
        const PlayerTrackPayload record = track(5, unreachableUrl(5), std::nullopt, recordTitle);
        _repository->nextTracks = {record};
        runTask(_coordinator->bootstrap());
        const QString path = cacheTrack(record);
        // Written after cacheTrack(), which has already entered the track as complete. This
        // replaces the file's content with an MP3 that has the tag and the pictures.
        audio_fixtures::writeTaggedMp3(path, QStringLiteral("Tag Title"), pictures, 200);

        runTask(_coordinator->prepareQueue());

        QCOMPARE(_coordinator->displayTitle(), expectedTitle);
        QCOMPARE(_coordinator->embeddedCover().value_or(QByteArray()), expectedCover);
        QCOMPARE(_coordinator->embeddedCover().has_value(), !expectedCover.isEmpty());
    }

    // The cover comes from a file the storage sent: it is given at most at the size it is shown
    // (280 px, twice that on a high-density screen), and one too large to be a cover is left out.
    void theCoverOfACachedFileIsBounded_data() {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("outcome"); // "as it is", "at the shown size", or why it is left out
        const QByteArray small = pictureBytes(QSize(300, 300), "PNG");
        // The bytes added at the end do not disturb the PNG header: the picture still reads as 300
        // by 300, so only its 4.5 MiB can be the reason to leave it out.
        const QByteArray large = small + QByteArray(4608 * 1024, 'p');
        QTest::newRow("a small PNG: as it is") << small << "as it is";
        QTest::newRow("a 3000 px JPEG: at the shown size")
            << pictureBytes(QSize(3000, 3000), "JPEG") << "at the shown size";
        QTest::newRow("a 4.5 MiB picture: left out")
            << large << QStringLiteral("a picture of %1 bytes").arg(large.size());
        // TagLib would read the whole tag into memory.
        QTest::newRow("a 60 MB picture: its tag is not read")
            << small + QByteArray(60 * 1024 * 1024, 'p') << "a tag of ";
        // The file is small, but its 400 million pixels would take about 1.6 GB at four bytes
        // each. It has to be refused by the size in the header, before anything is decoded.
        QTest::newRow("a 20000 px PNG of a few KB: left out")
            << pictureBytes(QSize(20000, 20000), "PNG") << "a picture of 20000x20000 pixels";
        // The first four bytes are those of a PNG and the rest is text, so looking at the
        // beginning alone would be misled.
        QTest::newRow("bytes that are no picture: left out")
            << QByteArray("\x89PNG fake picture") << "a picture that is no JPEG, PNG or WebP";
    }

    void theCoverOfACachedFileIsBounded() {
        QFETCH(QByteArray, picture);
        QFETCH(QString, outcome);
        const PlayerTrackPayload record = track(5, unreachableUrl(5));
        _repository->nextTracks = {record};
        runTask(_coordinator->bootstrap());
        const QString path = cacheTrack(record);
        audio_fixtures::writeTaggedMp3(path, QStringLiteral("Tag Title"), {picture}, 200);
        const qsizetype pictureSizeBytes = picture.size();
        picture.clear(); // only the file holds it now
        // The peak is reset after the file has been written, so the figure logged below covers the
        // reading of the cover and not the making of the picture.
        resetPeakMemory();
        const qint64 before = peakMemoryKb();

        runTask(_coordinator->prepareQueue());

        qInfo("peak memory %lld KiB above the %lld KiB before, for a picture of %lld bytes",
              peakMemoryKb() - before, before, qint64(pictureSizeBytes));
        const QByteArray cover = _coordinator->embeddedCover().value_or(QByteArray());
        if (outcome == QStringLiteral("as it is")) {
            QCOMPARE(cover.size(), pictureSizeBytes);
        } else if (outcome == QStringLiteral("at the shown size")) {
            // Twice the 280 px at which the cover is shown: 3000 by 3000 becomes 560 by 560.
            QCOMPARE(pictureSize(cover), QSize(560, 560));
        } else {
            QVERIFY2(!_coordinator->embeddedCover(), qPrintable(QString::number(cover.size())));
            // For the pictures left out, the table's text doubles as the wording of the log line,
            // so each row also checks the reason and not just the missing cover.
            QVERIFY2(_log->contains(QStringLiteral("🎵 ⚠️ cover left out · #5 · ") + outcome),
                     qPrintable(outcome));
        }
    }

    // ---- what the sync and the screen read ----

    void currentPlaylistIdForSync_data() {
        QTest::addColumn<bool>("withPlaylist");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<qint64>("expected"); // 0: none
        QTest::newRow("a chosen playlist") << true << "manual" << qint64(3);
        // A playlist is present here, but its mode "auto" means nobody chose it, so no id is
        // reported.
        QTest::newRow("autoplay") << true << "auto" << qint64(0);
        QTest::newRow("no playlist") << false << QString() << qint64(0);
    }

    void currentPlaylistIdForSync() {
        QFETCH(bool, withPlaylist);
        QFETCH(QString, mode);
        QFETCH(qint64, expected);
        if (withPlaylist) {
            _repository->initResponse = initWithPlaylist({1}, mode);
        }
        runTask(_coordinator->bootstrap());
        // The 0 stands for an empty result, as in the table.
        QCOMPARE(_coordinator->currentPlaylistIdForSync().value_or(0), expected);
    }

    void titleAndPositionForSync_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedTitle"); // null: none
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<qint64>("expectedSeconds");
        // The seconds are cut, not rounded: 2999 ms gives 2.
        QTest::newRow("trimmed title, truncated seconds") << "  Song  "
                                                          << "Song" << 2999 << qint64(2);
        // A title of nothing but spaces counts as none, and a position just below zero is reported
        // as 0.
        QTest::newRow("blank title, negative position") << "   " << QString() << -5 << qint64(0);
    }

    void titleAndPositionForSync() {
        QFETCH(QString, title);
        QFETCH(QString, expectedTitle);
        QFETCH(int, positionMs);
        QFETCH(qint64, expectedSeconds);
        // The 185 is the track's length in seconds as the server gives it. It comes back as
        // durationHint() below, without the player knowing any duration.
        _repository->nextTracks = {track(1, unreachableUrl(1), 185, title)};
        bootAndPrepare();
        _player->setPosition(std::chrono::milliseconds(positionMs));
        QCOMPARE(_coordinator->currentTrackTitleForSync().value_or(QString()), expectedTitle);
        QCOMPARE(_coordinator->currentTrackTitleForSync().has_value(), !expectedTitle.isNull());
        QCOMPARE(_coordinator->positionSecondsForSync(), expectedSeconds);
        QCOMPARE(_coordinator->durationHint(), std::optional<std::chrono::milliseconds>(185s));
    }

    void streamsSendOnlyChanges() {
        QSignalSpy playing(_coordinator.get(), &PlaybackCoordinator::playingChanged);
        QSignalSpy duration(_coordinator.get(), &PlaybackCoordinator::durationChanged);
        QSignalSpy position(_coordinator.get(), &PlaybackCoordinator::positionChanged);
        runTask(_coordinator->userPressedPlayOrResume());
        // The second press changes nothing, as the player already plays. Three calls therefore
        // lead to two signals, first true and then false.
        runTask(_coordinator->userPressedPlayOrResume());
        runTask(_coordinator->pause());
        _player->setDuration(1000ms);
        _player->setDuration(1000ms);
        _player->setDuration(std::nullopt);
        _player->setPosition(10ms);
        _player->setPosition(10ms);

        QCOMPARE(playing.size(), 2);
        QCOMPARE(playing.at(0).at(0).toBool(), true);
        QCOMPARE(playing.at(1).at(0).toBool(), false);
        // 1000 ms is sent once although it was set twice, and the loss of the duration counts as
        // the second change.
        QCOMPARE(duration.size(), 2);
        QCOMPARE(position.size(), 2); // positions are all passed on
    }

    void heartbeatsOnlyWhilePlaying() {
        _repository->initResponse.config.heartbeatIntervalSeconds = 1;
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        // Longer than the interval of one second, so a heartbeat that ran while paused would have
        // been counted.
        QTest::qWait(1300);
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat:playing")), 0);

        startPlaying();
        QTRY_VERIFY_WITH_TIMEOUT(_repository->calls.contains(QStringLiteral("heartbeat:playing:1")), 2500);
    }

    // ---- the music goes on ----

    // Fixed: an error of the audio was only logged, and the venue stayed silent.
    void anAudioErrorMovesOn_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("while playing: the next track plays") << true << false << qint64(2);
        QTest::newRow("while paused: the next track waits, paused") << false << false << qint64(2);
        // After a failure the network is suspect.
        QTest::newRow("a cached track comes before the server's") << true << true << qint64(5);
    }

    void anAudioErrorMovesOn() {
        QFETCH(bool, playing);
        QFETCH(bool, cached);
        QFETCH(qint64, expected);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        // The server names track 2, not cached, as the next one.
        _repository->nextAfterStart = [](qint64 started) {
            // A next track is named only after track 1, so the coordinator does not prefetch
            // anything once it has moved on to track 2.
            return started == 1 ? std::optional(remoteTrack(2)) : std::nullopt;
        };
        bootAndPrepare();
        if (cached) {
            cacheTrack(remoteTrack(5));
        }
        if (playing) {
            startPlaying();
        }

        _player->reportError(3, QStringLiteral("Resource error"));

        // Checked without waiting: the error is logged as soon as the player reports it, before
        // the move to another track.
        QVERIFY(_log->contains(QStringLiteral("🎵 ❌ player error · code=3 · Resource error · index=0")));
        QTRY_COMPARE(_coordinator->currentTrackId(), expected);
        QVERIFY(_log->contains(QStringLiteral("🎵 ⚠️ the audio failed · move on")));
        QTRY_COMPARE(_coordinator->busyDepth(), 0);
        // A failure must not start music that was paused, nor leave music paused that was playing.
        QCOMPARE(_player->playing(), playing);
        QCOMPARE(_player->loads.last().uri.isLocalFile(), cached);
        QCOMPARE(historyIds(), QList<qint64>{1});
    }

    // Fixed: a stream slower than its music, or one that stopped delivering, kept the venue
    // silent: the player waited for data without an error or an end.
    void musicThatWaitsForDataTooLongGivesWay_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("recovers"); // the data comes back in time
        QTest::addColumn<qint64>("expected");
        QTest::newRow("playing, no data: the next track") << true << false << qint64(2);
        QTest::newRow("playing, the data comes back in time") << true << true << qint64(1);
        QTest::newRow("paused by a person: nothing happens") << false << false << qint64(1);
    }

    void musicThatWaitsForDataTooLongGivesWay() {
        QFETCH(bool, playing);
        QFETCH(bool, recovers);
        QFETCH(qint64, expected);
        // Only the bound for missing data is shortened. The waits below are chosen around its 300
        // ms.
        makeCoordinator(PlaybackTimeouts{.stall = 300ms, .download = {}});
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        if (playing) {
            startPlaying();
        }

        _player->stall();
        if (recovers) {
            QTest::qWait(150);
            // The data returns after 150 ms, half the bound. The wait of 600 ms that follows is
            // long enough for a timer that was not cancelled to show itself.
            _player->setState(AudioPlayerState{true, ProcessingState::Ready});
        }
        QTest::qWait(600);

        QTRY_COMPARE(_coordinator->currentTrackId(), expected);
        QCOMPARE(_log->contains(QStringLiteral("🎵 ⚠️ the audio waits for data · 300 ms · move on")),
                 expected == 2);
        if (expected == 2) {
            QTRY_VERIFY(_player->playing());
        }
    }

    // Fixed: when every source failed at a track end (spoiled files, the stream too), the player
    // stayed silent for good. It tries again, less often the longer it fails.
    void moveOnThatFindsNothingPlayableIsTriedAgain() {
        makeCoordinator(PlaybackTimeouts{.moveOnRetry = 200ms, .download = {}});
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        startPlaying();
        cacheTrack(remoteTrack(5));
        _repository->nextTracks = {remoteTrack(2), remoteTrack(3), remoteTrack(4)};
        // Now every source fails: the tracks the server still names as well as the cached track 5.
        // The end of the track therefore finds nothing to play.
        _player->loadOutcome = [](const AudioSource &) { return FakeAudioPlayer::Load::Fail; };

        _player->finishTrack();
        QTRY_VERIFY(_log->contains(QStringLiteral("nothing to move on to")));
        QVERIFY(!_player->playing());
        const qsizetype failedLoads = _player->loads.size();
        // Sources open again from here on, but the case presses nothing. Only the coordinator's
        // own retry, set to 200 ms, can bring the music back.
        _player->loadOutcome = [](const AudioSource &) { return FakeAudioPlayer::Load::Ready; };

        QTRY_VERIFY(_player->playing());
        QVERIFY(_player->loads.size() > failedLoads);
        QTRY_COMPARE(_coordinator->busyDepth(), 0);
    }

    // At a track end the server is slow to name the next track: a cached track plays after the
    // stall bound; with nothing cached the server's answer is waited for.
    void aServerSlowToNameTheNextTrackGivesWayToTheCache_data() {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("a track cached") << true << qint64(3);
        QTest::newRow("nothing cached") << false << qint64(2);
    }

    void aServerSlowToNameTheNextTrackGivesWayToTheCache() {
        QFETCH(bool, cached);
        QFETCH(qint64, expected);
        makeCoordinator(PlaybackTimeouts{.stall = 300ms, .download = {}});
        _repository->initResponse = initWithPlaylist({1, 2, 3});
        // Nothing is prefetched: the track end asks the server.
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        startPlaying();
        if (cached) {
            cacheTrack(remoteTrack(3));
        }
        _repository->nextTracks = {remoteTrack(2)};
        // Set after the first track was loaded, so only the request made at the track end is held.
        _repository->held = {QStringLiteral("nextTrack")};

        _player->finishTrack();
        // Well past the bound of 300 ms. By now the cached track must have taken over; without
        // one, track 1 is still current and the request is still waited for.
        QTest::qWait(800);
        if (!cached) {
            QCOMPARE(_coordinator->currentTrackId(), 1);
            _repository->release(QStringLiteral("nextTrack"));
        }
        QTRY_COMPARE(_coordinator->currentTrackId(), expected);
        QTRY_VERIFY(_player->playing());
    }

    // A load reports its own errors; they fail that load and move nothing on by themselves.
    void anAudioErrorDuringALoadBelongsToTheLoad() {
        makeCoordinator(PlaybackTimeouts{.sourceSet = 300ms, .decoderReady = 300ms, .download = {}});
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        _player->loadOutcome = [](const AudioSource &) { return FakeAudioPlayer::Load::Hang; };

        QCoro::Task<void> skip = _coordinator->skipToNext();
        // The second load has begun and hangs, so the error below arrives in the middle of it.
        QTRY_COMPARE(_player->loads.size(), 2);
        _player->reportError(3, QStringLiteral("Resource error"));
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(std::move(skip)));

        QTest::qWait(50);
        // One request from prepareQueue() and one from the skip. A third would mean that the error
        // had also set off a move to another track.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), 2);
        QVERIFY(!_log->contains(QStringLiteral("the audio failed")));
        // The current track already changes when its load begins, so it names track 2 although
        // that track did not load.
        QCOMPARE(_coordinator->currentTrackId(), 2);
    }

    // Fixed: a track whose source failed to load left the venue silent although the cache held
    // other tracks. The failure still reaches the caller.
    void aTrackThatCannotPlayGivesWayToACachedOne() {
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();
        cacheTrack(remoteTrack(5));
        startPlaying();
        // Only track 2 fails, as file and as stream alike, because the check is on the tag and not
        // on the address.
        _player->loadOutcome = [](const AudioSource &source) {
            return source.tag == QStringLiteral("track-2") ? FakeAudioPlayer::Load::Fail
                                                           : FakeAudioPlayer::Load::Ready;
        };

        // The exception does not mean silence: when the caller receives it, the cached track 5 is
        // already playing.
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(_coordinator->skipToNext()));

        QVERIFY(_log->contains(QStringLiteral(
            "🎵 ⚠️ #2 cannot play · Could not open the source. · a cached track instead")));
        QCOMPARE(_coordinator->currentTrackId(), 5);
        QVERIFY(_player->loads.last().uri.isLocalFile());
        QVERIFY(_player->playing());
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    // A track is streamed and downloaded only from https (or http when the API is http) with a
    // host. One the policy refuses is skipped like one that cannot play: a cached track plays.
    void aTrackFromAnAddressOutsideThePolicyGivesWayToACachedOne_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("refusal"); // empty: it plays
        // An address of the file scheme. The player could open such a file from the disk, so the
        // refusal has to come from the coordinator.
        const QString outsideFile =
            QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("outside.mp3"))).toString();
        QTest::newRow("a local file") << outsideFile << "https://127.0.0.1:9"
                                      << "Audio URL refused, not https: " + outsideFile;
        // The refusal shows the address without its query, so a signature carried there does not
        // reach the log.
        QTest::newRow("another scheme") << "ftp://cdn.example/2.mp3?sig=s"
                                        << "https://127.0.0.1:9"
                                        << "Audio URL refused, not https: ftp://cdn.example/2.mp3";
        QTest::newRow("http under an https API") << "http://127.0.0.1:9/2.mp3"
                                                 << "https://127.0.0.1:9"
                                                 << "Audio URL refused, not https: http://127.0.0.1:9/2.mp3";
        QTest::newRow("no host") << "https:///2.mp3"
                                 << "https://127.0.0.1:9"
                                 << "Invalid audio URL: https:///2.mp3";
        // The same address as in the row for http under an https API. It is accepted here because
        // the API itself uses http, so it is the pair that decides.
        QTest::newRow("http under an http API") << "http://127.0.0.1:9/2.mp3"
                                                << "http://127.0.0.1:9"
                                                << "";
    }

    void aTrackFromAnAddressOutsideThePolicyGivesWayToACachedOne() {
        QFETCH(QString, url);
        QFETCH(QString, api);
        QFETCH(QString, refusal);
        useApiAt(api);
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [url](qint64 started) {
            return started == 1 ? std::optional(track(2, url)) : std::nullopt;
        };
        bootAndPrepare();
        cacheTrack(remoteTrack(5));
        startPlaying();
        // Holds in every row: a refused address fails before any connection, and the accepted one
        // fails because nothing listens on its port.
        QTRY_VERIFY(_log->contains(QStringLiteral("cache download failed · id=2 · ")));

        bool refused = false;
        try {
            runTask(_coordinator->skipToNext());
        } catch (const AudioUrlFormatError &) {
            refused = true;
        }

        QCOMPARE(refused, !refusal.isEmpty());
        QVERIFY(!_log->contains(QStringLiteral("sig=s")));
        if (refused) {
            QVERIFY2(_log->contains(QStringLiteral("🎵 ❌ setAudioSource failed · #2 · ") + refusal),
                     qPrintable(refusal));
            QVERIFY2(_log->contains(QStringLiteral("💾 ❌ cache download failed · id=2 · ") + refusal),
                     qPrintable(refusal));
            QCOMPARE(_player->lastTag(), QStringLiteral("track-5"));
            QCOMPARE(_coordinator->currentTrackId(), 5);
            QVERIFY(_player->playing());
        } else {
            QCOMPARE(_player->loads.last().uri, QUrl(url));
            QCOMPARE(_coordinator->currentTrackId(), 2);
        }
        for (const AudioSource &load : std::as_const(_player->loads)) {
            // Looks through all loads and not just the last: a refused address must not have been
            // handed to the player even for a moment.
            QVERIFY2(load.tag != QStringLiteral("track-2") || !refused, qPrintable(load.uri.toString()));
        }
    }

    // Fixed: only three cached tracks were tried, at random, so a cache in which most downloads
    // had come spoiled left the venue silent although it held a sound track.
    void everyCachedTrackIsTriedUntilOnePlays() {
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [](qint64 started) { return remoteTrack(started + 1); };
        bootAndPrepare();
        // Twenty files, of which only the one for track 29 can be opened. A limit on the number of
        // tries would let this case fail on most runs, since the order of the tries is not part of
        // what it expects.
        for (qint64 id = 10; id < 30; ++id) {
            cacheTrack(remoteTrack(id));
        }
        startPlaying();
        _player->loadOutcome = [](const AudioSource &source) {
            return source.tag == QStringLiteral("track-29") ? FakeAudioPlayer::Load::Ready
                                                            : FakeAudioPlayer::Load::Fail;
        };

        QVERIFY_THROWS_EXCEPTION(AudioPlayerException, runTask(_coordinator->skipToNext()));

        QCOMPARE(_coordinator->currentTrackId(), 29);
        QVERIFY(_player->playing());
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    // Fixed: a skip or a track end waited for the next track's download to finish; on a slow
    // link the venue was silent meanwhile. The next track now plays from its stream.
    void theNextTrackNeverWaitsForItsDownload_data() {
        QTest::addColumn<bool>("skip"); // false: the track ends
        QTest::addColumn<bool>("cachedOther");
        QTest::addColumn<bool>("cachedEnded"); // the track that plays is a cached file
        QTest::addColumn<qint64>("expected");
        // A skip goes to the stream because a person asked for that very track. At a track end,
        // the rows below prefer a cached file.
        QTest::newRow("a skip: the stream") << true << false << false << qint64(2);
        QTest::newRow("a skip, another track cached: still the stream") << true << true << false << qint64(2);
        QTest::newRow("a track end: the stream") << false << false << false << qint64(2);
        // The download had the whole track's time: storage that slow cannot stream it either.
        QTest::newRow("a track end, another track cached: the cached one")
            << false << true << false << qint64(5);
        // Fixed: with nothing else cached, the slow stream left the venue silent for many seconds.
        QTest::newRow("a track end, only the ended track cached: it again")
            << false << false << true << qint64(1);
        QTest::newRow("a track end, the ended and another cached: the other")
            << false << true << true << qint64(5);
    }

    void theNextTrackNeverWaitsForItsDownload() {
        QFETCH(bool, skip);
        QFETCH(bool, cachedOther);
        QFETCH(bool, cachedEnded);
        QFETCH(qint64, expected);
        LoopbackHttpServer storage;
        LoopbackHttpServer::Reply slow;
        slow.body = QByteArray(70000, 'a');
        slow.contentType = "audio/mpeg";
        // Far longer than the 3 s the case waits, so the download cannot finish while it runs.
        slow.delayMs = 20000;
        storage.on("GET", QStringLiteral("/audio/2.mp3"), slow);
        useApiAt(storage.origin());
        const PlayerTrackPayload next = track(2, storage.origin() + QStringLiteral("/audio/2.mp3"));
        _repository->nextTracks = {remoteTrack(1)};
        _repository->nextAfterStart = [next](qint64 started) {
            return started == 1 ? std::optional(next) : std::nullopt;
        };
        runTask(_coordinator->bootstrap());
        if (cachedEnded) {
            // Cached before prepareQueue(), so that track 1 itself plays from its file and can be
            // repeated from there.
            cacheTrack(remoteTrack(1));
        }
        runTask(_coordinator->prepareQueue());
        if (cachedOther) {
            // Cached after the first track was loaded, which keeps it out of that load.
            cacheTrack(remoteTrack(5));
        }
        startPlaying();
        QCOMPARE(_player->loads.last().uri.isLocalFile(), cachedEnded);
        // The download must be running before the track changes, since that is the situation under
        // test.
        QTRY_COMPARE(storage.requestsTo(QStringLiteral("/audio/2.mp3")).size(), 1);

        if (skip) {
            runTask(_coordinator->skipToNext(), 3s);
        } else {
            _player->finishTrack();
        }

        QTRY_COMPARE_WITH_TIMEOUT(_coordinator->currentTrackId(), expected, 3000);
        QTRY_VERIFY(_player->playing());
        // In this table only track 2 is not in the cache, so any other result has to come from a
        // local file.
        QCOMPARE(_player->loads.last().uri.isLocalFile(), expected != 2);
        if (expected == 2) {
            QCOMPARE(_player->loads.last().uri, QUrl(next.url));
        }
        QVERIFY(!_log->contains(QStringLiteral("cache download done · id=2")));
    }

    // Offline, a cached track plays again only once every other one has played since the server
    // last answered, the one that played then included (a pure random choice repeats tracks
    // that just played).
    void offlineEveryCachedTrackPlaysBeforeOneRepeats() {
        const QList<qint64> ids{1, 2, 3, 4};
        _repository->initResponse = initWithPlaylist(ids);
        _repository->nextTracks = {remoteTrack(1)};
        // The server always names track 2, and it answers only for the first start. After that the
        // order is up to the coordinator.
        _repository->nextAfterStart = [](qint64) { return remoteTrack(2); };
        runTask(_coordinator->bootstrap());
        for (qint64 id : ids) {
            cacheTrack(remoteTrack(id));
        }
        runTask(_coordinator->prepareQueue());
        startPlaying();
        // The server goes away while track 1 plays; track 2 is already known to be next.
        QTRY_COMPARE(_coordinator->prefetchedNext().value_or(PlayerTrackPayload()).id, 2);
        _repository->offline = true;

        QList<qint64> played{1};
        for (int end = 0; end < 11; ++end) {
            // The choice of the next track has to be made before the current one ends, otherwise
            // the end would be handled by another path.
            QTRY_VERIFY(_coordinator->prefetchedNext());
            _player->finishTrack();
            // Waiting for a different id also rules out the same track twice in a row, including
            // where one round meets the next.
            QTRY_VERIFY(_coordinator->currentTrackId() != played.last() && _player->playing());
            played << *_coordinator->currentTrackId();
        }
        // Three rounds of four: each round plays every cached track once.
        for (int round = 0; round < 3; ++round) {
            // One track at the start and eleven ends make twelve plays. They are cut into places 0
            // to 3, 4 to 7 and 8 to 11, and four different ids in each cut mean that nothing was
            // repeated within a round.
            const QList<qint64> tracks = played.mid(round * 4, 4);
            QCOMPARE(QSet<qint64>(tracks.begin(), tracks.end()).size(), 4);
        }
    }

    void offlinePoolSkipsDisabledAndNotReadyTracks() {
        InitResponse init = initWithPlaylist({1, 2, 3});
        // Index 1 is track 2 and index 2 is track 3. Both are cached below like track 1, so only
        // these two marks can keep them from playing.
        init.playlist->tracks[1].isDisabled = true;
        init.playlist->tracks[2].isReady = false;
        _repository->initResponse = init;
        _repository->nextTracks = {remoteTrack(1)};
        runTask(_coordinator->bootstrap());
        for (qint64 id : {1, 2, 3}) {
            cacheTrack(remoteTrack(id));
        }
        runTask(_coordinator->prepareQueue());
        _repository->offline = true;
        startPlaying();

        // The only playable one plays again and again.
        for (int end = 0; end < 5; ++end) {
            // The id stays 1 throughout, so the number of loads is what shows that each end
            // started the track again.
            const qsizetype loads = _player->loads.size();
            _player->finishTrack();
            QTRY_COMPARE(_player->loads.size(), loads + 1);
            QTRY_VERIFY(_player->playing());
            QCOMPARE(_coordinator->currentTrackId(), 1);
        }
    }

    // While the music plays and the server answers, the cache takes in the playlist's playable
    // tracks, one download at a time.
    void theCacheFillsWithThePlaylistWhilePlaying() {
        LoopbackHttpServer storage;
        useApiAt(storage.origin());
        InitResponse init = initWithPlaylist({1, 2, 3, 4, 5, 6});
        // The indexes 4 and 5 are tracks 5 and 6, which must be neither downloaded nor asked for.
        init.playlist->tracks[4].isDisabled = true;
        init.playlist->tracks[5].isReady = false;
        _repository->initResponse = init;
        // Each download takes at least 200 ms; one at a time, they arrive at least that far apart.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        for (qint64 id = 1; id <= 6; ++id) {
            const QString path = QStringLiteral("/audio/%1.mp3").arg(id);
            storage.on("GET", path, [&](const LoopbackHttpServer::Request &) {
                // Noted when the request arrives, before its delay, so the distance between two
                // entries includes the whole time of the earlier answer.
                arrivals << clock.elapsed();
                LoopbackHttpServer::Reply audio;
                audio.body = QByteArray(70000, 'a');
                audio.contentType = "audio/mpeg";
                audio.delayMs = 200;
                return audio;
            });
            _repository->tracksById.insert(id, track(id, storage.origin() + path));
        }
        _repository->nextTracks = {_repository->tracksById.value(1)};
        _repository->nextAfterStart = [this](qint64 started) {
            return _repository->tracksById.value(started + 1);
        };
        bootAndPrepare();
        startPlaying();

        QTRY_VERIFY_WITH_TIMEOUT(runTask(_coordinator->diskCache().missingTracks({1, 2, 3, 4})).isEmpty(),
                                 10000);
        // Gives a download that should not take place the time to begin.
        QTest::qWait(100);
        for (qint64 id : {5, 6}) {
            QVERIFY(storage.requestsTo(QStringLiteral("/audio/%1.mp3").arg(id)).isEmpty());
            QVERIFY(!_repository->calls.contains(QStringLiteral("trackPlayback:%1").arg(id)));
        }
        // Four arrivals for four tracks: no file was fetched twice, although the prefetch and the
        // cache fill both want the next track.
        QCOMPARE(arrivals.size(), 4);
        for (qsizetype i = 1; i < arrivals.size(); ++i) {
            // 10 ms less than the delay of 200 ms, to allow for timers that are not exact. Two
            // downloads at the same time would arrive much closer together.
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= 190,
                     qPrintable(QStringLiteral("%1 ms apart").arg(arrivals[i] - arrivals[i - 1])));
        }
    }

    // Kept for a restart after an unexpected end: set while music is meant to play.
    void thePlayingFlagFollowsWhatThePlayerIsMeantToDo() {
        // The starting value is written by hand, so the first check does not depend on what the
        // store held before.
        PlayerPlayingStore::write(false);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        bootAndPrepare();
        // Loading a track paused does not count as music that is meant to play.
        QVERIFY(!PlayerPlayingStore::wasPlaying());
        startPlaying();
        QVERIFY(PlayerPlayingStore::wasPlaying());
        runTask(_coordinator->skipToNext());
        QVERIFY(PlayerPlayingStore::wasPlaying());
        runTask(_coordinator->pause());
        QVERIFY(!PlayerPlayingStore::wasPlaying());
        runTask(_coordinator->userPressedPlayOrResume());
        QVERIFY(PlayerPlayingStore::wasPlaying());
        runTask(_coordinator->stop());
        QVERIFY(!PlayerPlayingStore::wasPlaying());
        // Nothing is loaded after the stop, but a press on play still states the wish for music,
        // and that is what the flag records.
        runTask(_coordinator->userPressedPlayOrResume());
        QVERIFY(PlayerPlayingStore::wasPlaying());
        // A player that is closed starts paused.
        runTask(_coordinator->dispose());
        QVERIFY(!PlayerPlayingStore::wasPlaying());
    }

    // ---- what a review found no test would catch ----

    void aPlaylistChangeClearsTheReturnTarget() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();
        runTask(_coordinator->applyRemoteCommands(commands(
            R"([{"id": 4, "type": "play_track", "payload": {"track_id": 77, "resume_playlist_id": 12}}])")));
        QCOMPARE(_coordinator->resumeTarget(), 12);

        // Choosing a playlist by hand replaces the planned return to playlist 12. A skip, by
        // contrast, keeps it, see aSkipKeepsTheResumeTarget().
        runTask(_coordinator->changePlaylist(9));

        QVERIFY(!_coordinator->resumeTarget());
        QCOMPARE(_coordinator->currentTrackId(), 2);
    }

    void playingACachedFileMarksItRecentlyUsed() {
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        cacheTrack(remoteTrack(5));
        cacheTrack(remoteTrack(6));
        // Track 6 was cached last and is therefore in front. Playing track 5 has to move it there.
        QCOMPARE(cacheOrder().first(), 6);

        runTask(_coordinator->playTrackFromPlaylist(5));

        QVERIFY(_player->loads.last().uri.isLocalFile());
        // Waited for, because the order file may be written a little after the track has started.
        QTRY_COMPARE(cacheOrder().first(), 5);
    }

    void aTapOrPreviousKeepsAPlayingPlayerPlaying_data() {
        QTest::addColumn<bool>("tap"); // false: Previous
        QTest::newRow("a tap on another track") << true;
        QTest::newRow("Previous within the first seconds") << false;
    }

    void aTapOrPreviousKeepsAPlayingPlayerPlaying() {
        QFETCH(bool, tap);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        _repository->tracksById.insert(6, remoteTrack(6));
        bootAndPrepare();
        startPlaying();
        // Puts track 1 into the history, so Previous has somewhere to go, and leaves track 2
        // playing.
        runTask(_coordinator->skipToNext());
        QCOMPARE(_coordinator->currentTrackId(), 2);

        if (tap) {
            runTask(_coordinator->playTrackFromPlaylist(6));
        } else {
            // The fake player is still within the first 3 s, so this goes back to track 1 instead
            // of starting track 2 again.
            runTask(_coordinator->skipToPrevious());
        }

        QCOMPARE(_coordinator->currentTrackId(), tap ? 6 : 1);
        QVERIFY(_player->playing());
        QVERIFY(_coordinator->started());
    }

    // An error that waited behind a track end belongs to the track that ended.
    void aStaleQueuedTrackEndIsDropped() {
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2), remoteTrack(3)};
        bootAndPrepare();
        startPlaying();
        _repository->held.insert(QStringLiteral("nextTrack"));
        _player->finishTrack();
        // The second request shows that the track end is being handled and now waits for the
        // server.
        QTRY_COMPARE(_repository->countOf(QStringLiteral("nextTrack")), 2);

        _player->reportError(3, QStringLiteral("Resource error"));
        _repository->release(QStringLiteral("nextTrack"));

        QTRY_COMPARE(_coordinator->currentTrackId(), 2);
        QTRY_VERIFY(_player->playing());
        QTest::qWait(50);
        QCOMPARE(_coordinator->currentTrackId(), 2);
        // Had the late error been acted on, it would have asked a third time and moved on from
        // track 2, which plays without trouble, to track 3.
        QCOMPARE(_repository->countOf(QStringLiteral("nextTrack")), 2);
    }

    // Fixed: a skip that waited on the server started its track after a later stop.
    void aRemoteStopDuringASourceChangeWins_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a skip") << "skip_next";
        QTest::newRow("a remote track") << "play_track";
    }

    void aRemoteStopDuringASourceChangeWins() {
        QFETCH(QString, change);
        _repository->nextTracks = {remoteTrack(1), remoteTrack(2)};
        _repository->tracksById.insert(77, remoteTrack(77));
        bootAndPrepare();
        startPlaying();
        // The request at which each change waits: a skip asks for the next track, a remote track
        // for its record.
        const QString held =
            change == "skip_next" ? QStringLiteral("nextTrack") : QStringLiteral("trackPlayback");
        _repository->held.insert(held);
        QJsonObject first{{"id", 1}, {"type", change}};
        if (change == "play_track") {
            first.insert("payload", QJsonObject{{"track_id", 77}});
        }
        QJsonArray firstBatch{first};
        QCoro::Task<QList<qint64>> changing = _coordinator->applyRemoteCommands(firstBatch);
        QTRY_VERIFY(_repository->calls.contains(change == "skip_next" ? QStringLiteral("nextTrack")
                                                                      : QStringLiteral("trackPlayback:77")));

        // The stop is a batch of its own and must finish while the first is still waiting, instead
        // of queueing behind it.
        runTask(_coordinator->applyRemoteCommands(commands(R"([{"id": 2, "type": "stop"}])")));
        _repository->held.clear();
        _repository->release(held);
        // The held answer arrives after the stop. The change has to notice that it is outdated and
        // leave the player empty and silent.
        runTask(std::move(changing));

        QTest::qWait(50);
        QVERIFY(!_coordinator->currentTrackId());
        QVERIFY(!_player->playing());
        QCOMPARE(_coordinator->busyDepth(), 0);
    }

    void disposeStopsAndReleasesThePlayerLast() {
        _repository->initResponse.config.heartbeatIntervalSeconds = 1;
        _repository->nextTracks = {remoteTrack(1)};
        bootAndPrepare();
        startPlaying();
        runTask(_coordinator->dispose());
        // The order of the last two calls counts: the player is stopped while it still exists and
        // is released after that.
        QCOMPARE(_player->calls.mid(_player->calls.size() - 2), (QStringList{"stop", "dispose"}));
        const int heartbeats = _repository->countOf(QStringLiteral("heartbeat"));
        // More than one heartbeat interval, so a timer that outlived dispose() would raise the
        // count.
        QTest::qWait(1300);
        QCOMPARE(_repository->countOf(QStringLiteral("heartbeat")), heartbeats);
        // Errors are no longer listened to.
        _player->reportError(3, QStringLiteral("late"));
        QVERIFY(!_log->contains(QStringLiteral("late")));
    }
};

// This main creates no GUI application. The cases need only an event loop, and QImageReader reads
// pictures without a screen.
QTEST_GUILESS_MAIN(TestPlaybackCoordinator)
#include "test_playback_coordinator.moc"
