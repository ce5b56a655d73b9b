#include "playback_coordinator.h"

#include "core/api_exception.h"
#include "core/app_debug.h"
#include "core/detached_task.h"
#include "core/task_timeout.h"
#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "domain/repositories/player_repository.h"

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {

constexpr auto kDefaultHeartbeatPeriod = 30s;
// skipToPrevious goes back to the previous track up to this position, and restarts after it.
constexpr auto kPreviousTrackWindow = 3s;
// Saving the volume syncs the settings file to disk on this thread (some milliseconds); a drag or
// a series of remote commands is saved once, when it has settled.
constexpr auto kVolumeSaveDelay = 500ms;
constexpr qint64 kPositionSecondsCap = std::numeric_limits<qint32>::max();

bool isUnauthorized(const ApiException &error) {
    return error.statusCode() == 401;
}

} // namespace

PlaybackCoordinator::BusySection::BusySection(PlaybackCoordinator *owner)
    : _owner(owner) {
    owner->_enterBusy();
}

PlaybackCoordinator::BusySection::~BusySection() {
    if (_owner) {
        _owner->_exitBusy();
    }
}

PlaybackCoordinator::PlaybackCoordinator(PlayerRepository *repository, AudioPlayer *audioPlayer,
                                         std::function<void()> onChange, std::function<void()> onVenueState,
                                         PlaybackTimeouts timeouts, QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _audioPlayer(audioPlayer)
    , _onChange(std::move(onChange))
    , _onVenueState(std::move(onVenueState))
    , _timeouts(timeouts)
    , _diskCache(timeouts.download) {
    _volumeSaveTimer.setSingleShot(true);
    _volumeSaveTimer.setInterval(kVolumeSaveDelay);
    connect(&_volumeSaveTimer, &QTimer::timeout, this, &PlaybackCoordinator::_saveVolume);
    _stallTimer.setSingleShot(true);
    _stallTimer.setInterval(_timeouts.stall);
    connect(&_stallTimer, &QTimer::timeout, this, &PlaybackCoordinator::_onStalled);
    _moveOnRetryTimer.setSingleShot(true);
    _moveOnRetryTimer.setInterval(_timeouts.moveOnRetry);
    connect(&_moveOnRetryTimer, &QTimer::timeout, this, [this] {
        if (_playIntended && !_audioPlayer->playerState().playing) {
            _onTrackOver(TrackOver::Failed);
        }
    });
    connect(&_heartbeatTimer, &QTimer::timeout, this,
            [this] { startDetached(_heartbeatTick(), lcOrvantaPlayer(), QStringLiteral("heartbeat")); });
    _errorSubscription =
        connect(_audioPlayer, &AudioPlayer::errorOccurred, this, [this](const AudioPlayerError &error) {
            AppDebug::logPlayer(QStringLiteral("❌ player error · code=%1 · %2 · index=%3")
                                    .arg(error.code)
                                    .arg(error.message, error.index ? QString::number(*error.index)
                                                                    : QStringLiteral("none")));
            // A load in progress owns its errors: it fails, and whoever asked for it decides.
            if (!_audioLock.isLocked() && _currentTrackId) {
                _onTrackOver(TrackOver::Failed);
            }
        });
    connect(_audioPlayer, &AudioPlayer::positionChanged, this, &PlaybackCoordinator::positionChanged);
    connect(_audioPlayer, &AudioPlayer::queuedSourceStarted, this,
            &PlaybackCoordinator::_onQueuedSourceStarted);
    connect(_audioPlayer, &AudioPlayer::playerStateChanged, this, [this](const AudioPlayerState &state) {
        _watchForStall(state);
        if (state.playing != _lastPlaying) {
            _lastPlaying = state.playing;
            emit playingChanged(state.playing);
        }
    });
    connect(_audioPlayer, &AudioPlayer::durationChanged, this,
            [this](std::optional<std::chrono::milliseconds> duration) {
                if (duration != _lastDuration) {
                    _lastDuration = duration;
                    emit durationChanged(duration);
                }
            });
}

PlaybackCoordinator::~PlaybackCoordinator() {
    _saveVolume();
}

// ---- small helpers ----

void PlaybackCoordinator::_notify() {
    if (_onChange) {
        _onChange();
    }
}

void PlaybackCoordinator::_requestVenueStateSnapshot() {
    if (_onVenueState) {
        _onVenueState();
    }
}

// The log tells when the screen stops and starts taking input, so a busy state that never ends
// shows from outside.
void PlaybackCoordinator::_enterBusy() {
    if (++_busyDepth == 1) {
        AppDebug::logPlayer(QStringLiteral("busy · on"));
        _notify();
    }
}

void PlaybackCoordinator::_exitBusy() {
    if (_busyDepth > 0 && --_busyDepth == 0) {
        AppDebug::logPlayer(QStringLiteral("busy · off"));
    }
    _notify();
    // A track that ended or failed during the section is handled now; _moveOnSerialized drops it
    // when the section has loaded another track.
    if (_busyDepth == 0 && _moveOnAfterBusy) {
        startDetached(_moveOnSerialized(*std::exchange(_moveOnAfterBusy, std::nullopt)), lcOrvantaPlayer(),
                      QStringLiteral("track end"));
    }
}

void PlaybackCoordinator::_pushHistory(const PlayerTrackPayload &track) {
    _history.append(track);
    _trimHistory();
}

void PlaybackCoordinator::_trimHistory() {
    while (_history.size() > kHistoryLimit) {
        _history.removeFirst();
    }
}

std::optional<QList<qint64>> PlaybackCoordinator::_playableTrackIds() const {
    if (!_initPayload || !_initPayload->playlist) {
        return std::nullopt;
    }
    QList<qint64> ids;
    for (const PlaylistTrackSummary &track : _initPayload->playlist->tracks) {
        if (track.isReady && !track.isDisabled) {
            ids.append(track.id);
        }
    }
    return ids;
}

std::optional<QSet<qint64>> PlaybackCoordinator::_diskRandomAllowedTrackIds() const {
    const std::optional<QList<qint64>> ids = _playableTrackIds();
    return ids ? std::optional(QSet<qint64>(ids->begin(), ids->end())) : std::nullopt;
}

QCoro::Task<std::optional<PlayerTrackPayload>>
PlaybackCoordinator::_randomCachedTrack(QSet<qint64> excluded) {
    QPointer guard(this);
    std::optional<PlayerTrackPayload> track = co_await _diskCache.randomCompletePayload(
        _diskRandomAllowedTrackIds(), excluded, _playedSinceLastAnswer);
    if (guard && track && _playedSinceLastAnswer.contains(track->id)) {
        // Every cached track has played since the server last answered: a new round.
        _playedSinceLastAnswer.clear();
    }
    co_return track;
}

void PlaybackCoordinator::_serverAnswered() {
    _outage = false;
    _playedSinceLastAnswer.clear();
    if (_currentTrackId) {
        _playedSinceLastAnswer.insert(*_currentTrackId);
    }
}

void PlaybackCoordinator::_serverOutOfReach() {
    _outage = true;
}

void PlaybackCoordinator::_clearCurrentTrack() {
    ++_loadCount;
    ++_wishCount;
    _localFilePath.reset();
    _currentTrack.reset();
    _currentTrackId.reset();
    _displayTitle.clear();
    _embeddedCover.reset();
    _coverUrl.reset();
    _started = false;
    _planNext();
}

// ---- sync getters ----

std::optional<QString> PlaybackCoordinator::currentTrackTitleForSync() const {
    const QString display = _displayTitle.trimmed();
    if (!display.isEmpty()) {
        return display;
    }
    if (_currentTrack && !_currentTrack->title.trimmed().isEmpty()) {
        return _currentTrack->title.trimmed();
    }
    return std::nullopt;
}

std::optional<qint64> PlaybackCoordinator::currentPlaylistIdForSync() const {
    if (!_initPayload || !_initPayload->playlist || _initPayload->playlist->mode == QStringLiteral("auto")) {
        return std::nullopt;
    }
    return _initPayload->playlist->id;
}

bool PlaybackCoordinator::isPlayingForSync() const {
    return _audioPlayer->playing();
}

qint64 PlaybackCoordinator::positionSecondsForSync() const {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(_audioPlayer->position()).count();
    return std::clamp<qint64>(seconds, 0, kPositionSecondsCap);
}

double PlaybackCoordinator::outputVolume() const {
    return _audioPlayer->volume();
}

std::optional<std::chrono::milliseconds> PlaybackCoordinator::durationHint() const {
    if (_currentTrack && _currentTrack->durationSeconds && *_currentTrack->durationSeconds > 0) {
        return std::chrono::seconds(*_currentTrack->durationSeconds);
    }
    return std::nullopt;
}

// ---- start-up and heartbeats ----

QCoro::Task<void> PlaybackCoordinator::bootstrap() {
    QPointer guard(this);
    co_await _diskCache.ensureInitialized();
    if (!guard) {
        co_return;
    }
    InitResponse init = co_await _repository->init();
    if (!guard) {
        co_return;
    }
    _initPayload = std::move(init);
    const qsizetype tracksInView = _initPayload->playlist ? _initPayload->playlist->tracks.size() : 0;
    AppDebug::logPlayer(QStringLiteral("init OK · playback=%1 · tracks in view=%2")
                            .arg(_initPayload->playbackMode.value_or(QStringLiteral("?")))
                            .arg(tracksInView));
    _startHeartbeatTimer();
}

QCoro::Task<bool> PlaybackCoordinator::startFromCache() {
    QPointer guard(this);
    co_await _diskCache.ensureInitialized();
    if (!guard) {
        co_return false;
    }
    _serverOutOfReach();
    const std::optional<PlayerTrackPayload> track = co_await _randomCachedTrack(QSet<qint64>());
    if (!guard || !track) {
        co_return false;
    }
    AppDebug::logPlayer(QStringLiteral("start from the cache · #%1 · %2").arg(track->id).arg(track->title));
    try {
        BusySection busy(this);
        co_await _beginPlaying(*track);
    } catch (const std::exception &error) {
        // _beginPlaying has tried other cached tracks already.
        AppDebug::logPlayer(QStringLiteral("❌ start from the cache failed · %1").arg(error.what()));
    }
    if (!guard || !_started) {
        co_return false;
    }
    _subscribeToTrackEnds();
    co_return true;
}

void PlaybackCoordinator::_startHeartbeatTimer() {
    _heartbeatTimer.stop();
    _heartbeatTimer.start(
        _initPayload ? serverPeriodOr(_initPayload->config.heartbeatIntervalSeconds, kDefaultHeartbeatPeriod)
                     : kDefaultHeartbeatPeriod);
}

QCoro::Task<void> PlaybackCoordinator::_heartbeatTick() {
    if (!_currentTrackId || !_audioPlayer->playing()) {
        co_return;
    }
    try {
        co_await _repository->heartbeat(QStringLiteral("playing"), *_currentTrackId);
    } catch (...) {
        // A heartbeat never fails anything.
    }
}

QCoro::Task<void> PlaybackCoordinator::prepareQueue() {
    QPointer guard(this);
    _cancelTrackEndSubscription();
    {
        BusySection busy(this);
        AppDebug::logPlayer(QStringLiteral("prepare queue · request next track…"));
        const NextTrackResponse next = co_await _repository->nextTrack();
        if (!guard) {
            co_return;
        }
        AppDebug::logPlayer(
            QStringLiteral("prepare queue · #%1 · %2").arg(next.track.id).arg(next.track.title));
        co_await _prepareTrack(next.track);
        if (!guard) {
            co_return;
        }
    }
    _subscribeToTrackEnds();
}

void PlaybackCoordinator::_subscribeToTrackEnds() {
    _cancelTrackEndSubscription();
    _completionSubscription =
        connect(_audioPlayer, &AudioPlayer::playerStateChanged, this, [this](const AudioPlayerState &state) {
            if (state.processingState != ProcessingState::Completed) {
                return;
            }
            _onTrackOver(TrackOver::Ended);
        });
}

void PlaybackCoordinator::_cancelTrackEndSubscription() {
    disconnect(_completionSubscription);
    _completionSubscription = {};
}

// ---- loading tracks ----

void PlaybackCoordinator::_takeTrack(const PlayerTrackPayload &track) {
    ++_loadCount;
    _playedSinceLastAnswer.insert(track.id);
    _displayTitle = track.title;
    _currentTrackId = track.id;
    _embeddedCover.reset();
    _coverUrl = track.coverUrl;
    if (!_coverUrl && _initPayload && _initPayload->playlist) {
        _coverUrl = _initPayload->playlist->defaultCoverUrl;
    }
    _currentTrack = track;
    _started = false;
    _planNext();
    _notify();
}

void PlaybackCoordinator::_afterSourceReady(qint64 trackId) {
    if (_localFilePath) {
        startDetached(_diskCache.recordPlaybackHit(trackId), lcOrvantaPlayer(),
                      QStringLiteral("cache playback hit"));
    }
    _loadEmbeddedCover();
}

QCoro::Task<void> PlaybackCoordinator::_prepareTrack(PlayerTrackPayload track) {
    QPointer guard(this);
    _setPlayIntended(false);
    _takeTrack(track);
    co_await _applyAudioSource(track);
    if (!guard) {
        co_return;
    }
    _notify();
    _afterSourceReady(track.id);
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::_beginPlaying(PlayerTrackPayload track) {
    QPointer guard(this);
    std::exception_ptr failure;
    try {
        co_await _loadAndPlay(track);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    // The music goes on with what the cache holds; the caller still hears of the failure.
    AppDebug::logPlayer(QStringLiteral("⚠️ #%1 cannot play · %2 · a cached track instead")
                            .arg(track.id)
                            .arg(describeFailure(failure)));
    // Each cached track at most once, until one plays: a spoiled one is dropped on its failure,
    // and a venue whose downloads came spoiled may still hold sound tracks among them.
    QSet<qint64> tried{track.id};
    while (!_disposed) {
        const std::optional<PlayerTrackPayload> cached = co_await _randomCachedTrack(tried);
        if (!guard) {
            co_return;
        }
        if (!cached) {
            AppDebug::logPlayer(QStringLiteral("⚠️ no cached track to play instead"));
            break;
        }
        tried.insert(cached->id);
        try {
            co_await _loadAndPlay(*cached);
            break;
        } catch (...) {
            if (!guard) {
                co_return;
            }
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> PlaybackCoordinator::_loadAndPlay(PlayerTrackPayload track) {
    QPointer guard(this);
    _takeTrack(track);
    co_await _applyAudioSource(track);
    if (!guard) {
        co_return;
    }
    co_await _audioPlayer->play();
    if (!guard) {
        co_return;
    }
    _trackStarted(track);
}

// The track plays from its start now: its source was loaded for it, or joined the one before.
void PlaybackCoordinator::_trackStarted(const PlayerTrackPayload &track) {
    _setPlayIntended(true);
    _started = true;
    _notify();
    _afterSourceReady(track.id);
    startDetached(_requestPrefetchAfterStart(track), lcOrvantaPlayer(), QStringLiteral("start report"));
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::_switchToTrack(PlayerTrackPayload track, bool play,
                                                      bool pushToHistory) {
    ++_wishCount;
    if (_currentTrack && _currentTrack->id == track.id) {
        co_return;
    }
    if (_started && _currentTrackId) {
        startIgnoringFailure(_repository->heartbeat(QStringLiteral("finished"), *_currentTrackId));
    }
    if (pushToHistory && _currentTrack) {
        _pushHistory(*_currentTrack);
    }
    _setPrefetchedNext(std::nullopt);
    if (play) {
        co_await _beginPlaying(std::move(track));
    } else {
        co_await _prepareTrack(std::move(track));
    }
}

// Reports the start to the server, whose answer names the next track; without an answer a
// complete cached track is chosen. The next track is then downloaded while this one plays.
QCoro::Task<void> PlaybackCoordinator::_requestPrefetchAfterStart(PlayerTrackPayload track) {
    QPointer guard(this);
    std::optional<PlayerTrackPayload> next;
    bool answered = false;
    try {
        next = (co_await _repository->playStarted(track.id)).nextTrack;
        answered = true;
    } catch (const ApiException &error) {
        if (isUnauthorized(error)) {
            throw;
        }
    } catch (...) {
    }
    if (!guard) {
        co_return;
    }
    if (answered) {
        _serverAnswered();
    } else {
        _serverOutOfReach();
    }
    // A late answer for a track that no longer plays names the next track of another one.
    const auto stillCurrent = [&] { return guard && _currentTrack && _currentTrack->id == track.id; };
    if (!stillCurrent()) {
        co_return;
    }
    if (!next) {
        const QSet<qint64> excluded{track.id}; // named: g++ 12 and braced temporaries in co_await
        next = co_await _randomCachedTrack(excluded);
        if (!stillCurrent()) {
            co_return;
        }
    }
    // Queued once its download has settled (_prefetchThenFillCache): nothing was queued for this
    // track yet.
    _prefetchedNext = next;
    if (!next) {
        AppDebug::logPlayer(QStringLiteral("prefetch · no next track (API empty / offline pool empty)"));
    } else {
        AppDebug::logPlayer(QStringLiteral("prefetch · next #%1 · %2 · starting cache download")
                                .arg(next->id)
                                .arg(next->title));
    }
    startDetached(_prefetchThenFillCache(next), lcOrvantaPlayer(), QStringLiteral("prefetch"));
}

QCoro::Task<void> PlaybackCoordinator::_prefetchThenFillCache(std::optional<PlayerTrackPayload> next) {
    QPointer guard(this);
    if (next) {
        try {
            co_await _diskCache.prefetch(*next, _mediaUrlPolicy());
        } catch (...) {
            AppDebug::logPlayer(QStringLiteral("prefetch failed · #%1 · %2")
                                    .arg(next->id)
                                    .arg(describeFailure(std::current_exception())));
        }
    }
    if (guard) {
        _planNext(); // the file, once complete, follows instead of the stream
        co_await _fillCache();
    }
}

// While the server answers and the music plays, the cache takes in the current playlist's
// playable tracks, one download at a time, so that an outage still has variety to play. It never
// makes room by evicting a track of that playlist.
QCoro::Task<void> PlaybackCoordinator::_fillCache() {
    if (_fillingCache) {
        co_return;
    }
    QPointer guard(this);
    _fillingCache = true;
    // Tracks this run could not get; the next run (after the next track starts) tries them again.
    QSet<qint64> passedOver;
    while (!_outage && !_disposed && _audioPlayer->playing()) {
        const QList<qint64> playable = _playableTrackIds().value_or(QList<qint64>());
        QList<qint64> missing = co_await _diskCache.missingTracks(playable);
        if (!guard) {
            co_return;
        }
        missing.removeIf([&](qint64 id) { return passedOver.contains(id); });
        if (missing.isEmpty()) {
            break;
        }
        const bool room = co_await _diskCache.hasRoomBeside(QSet<qint64>(playable.begin(), playable.end()));
        if (!guard) {
            co_return;
        }
        if (!room) {
            break;
        }
        const qint64 id = missing.first();
        passedOver.insert(id);
        std::optional<PlayerTrackPayload> track;
        try {
            track = (co_await _repository->trackPlayback(id)).track;
        } catch (const ApiException &error) {
            if (!guard) {
                co_return;
            }
            // The server refused this one track; without an answer at all, the fill stops.
            if (!error.response() || isUnauthorized(error)) {
                break;
            }
            continue;
        }
        if (!guard) {
            co_return;
        }
        AppDebug::logPlayer(QStringLiteral("cache fill · #%1 · %2").arg(track->id).arg(track->title));
        try {
            co_await _diskCache.prefetch(*track, _mediaUrlPolicy());
        } catch (...) {
        }
        if (!guard) {
            co_return;
        }
        _planNext();
    }
    _fillingCache = false;
}

// The prefetched track when the disk-random rule allows it, else the server's choice (when it may
// be asked), else a random complete track from the cache.
QCoro::Task<std::optional<PlayerTrackPayload>> PlaybackCoordinator::_chooseNextTrack(bool mayRepeatCurrent,
                                                                                     bool mayAskServer) {
    QPointer guard(this);
    const std::optional<QSet<qint64>> allowed = _diskRandomAllowedTrackIds();
    const std::optional<PlayerTrackPayload> prefetched = _prefetchedNext;
    _setPrefetchedNext(std::nullopt);
    std::optional<PlayerTrackPayload> candidate = prefetched;
    if (candidate && allowed && !allowed->contains(candidate->id)) {
        candidate.reset();
    }
    // A prefetched track whose download still runs plays from its stream meanwhile.
    if (candidate) {
        co_return candidate;
    }
    if (mayAskServer) {
        enum class Answer { Given, Slow, None };
        Answer answer = Answer::Given;
        try {
            // An answer slower than music can wait gives way to a cached track, when there is one.
            QSet<qint64> others;
            if (_currentTrackId) {
                others.insert(*_currentTrackId);
            }
            const bool standIn =
                (co_await _diskCache.randomCompletePayload(allowed, others, QSet<qint64>())).has_value();
            if (!guard) {
                co_return std::nullopt;
            }
            QCoro::Task<NextTrackResponse> request = _repository->nextTrack();
            QCoro::Task<NextTrackResponse> answered =
                standIn ? withTimeout(std::move(request), _timeouts.stall) : std::move(request);
            candidate = (co_await std::move(answered)).track;
        } catch (const TimeoutError &) {
            answer = Answer::Slow;
        } catch (const ApiException &error) {
            if (isUnauthorized(error)) {
                throw;
            }
            answer = Answer::None;
        } catch (const std::exception &) {
            answer = Answer::None;
        }
        if (!guard) {
            co_return std::nullopt;
        }
        if (answer == Answer::Given) {
            _serverAnswered();
            co_return candidate;
        }
        if (answer == Answer::None) {
            _serverOutOfReach();
        }
    }
    QSet<qint64> excluded;
    if (_currentTrackId) {
        excluded.insert(*_currentTrackId);
    }
    candidate = co_await _randomCachedTrack(excluded);
    if (!guard) {
        co_return std::nullopt;
    }
    if (!candidate && mayRepeatCurrent && _currentTrackId) {
        candidate = co_await _randomCachedTrack(QSet<qint64>());
        if (!guard) {
            co_return std::nullopt;
        }
    }
    co_return candidate;
}

// ---- user actions ----

QCoro::Task<void> PlaybackCoordinator::skipToNext() {
    QPointer guard(this);
    BusySection busy(this);
    try {
        const bool wasPlaying = _audioPlayer->playing();
        const quint64 wish = _wishCount;
        const std::optional<PlayerTrackPayload> next = co_await _chooseNextTrack(false, true);
        // A stop or another track asked for meanwhile is the later wish.
        if (guard && next && wish == _wishCount) {
            co_await _switchToTrack(*next, wasPlaying, true);
        }
    } catch (const ApiException &error) {
        if (isUnauthorized(error)) {
            throw;
        }
    }
}

QCoro::Task<void> PlaybackCoordinator::skipToPrevious() {
    QPointer guard(this);
    if (_audioPlayer->position() <= kPreviousTrackWindow && !_history.isEmpty()) {
        PlayerTrackPayload previous = _history.takeLast();
        const bool wasPlaying = _audioPlayer->playing();
        BusySection busy(this);
        co_await _switchToTrack(std::move(previous), wasPlaying, false);
        co_return;
    }
    co_await _audioPlayer->seek(0ms);
    if (!guard) {
        co_return;
    }
    _notify();
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::playTrackFromPlaylist(qint64 trackId) {
    QPointer guard(this);
    if (_currentTrackId == trackId) {
        co_await _audioPlayer->seek(0ms);
        if (!guard) {
            co_return;
        }
        _notify();
        _requestVenueStateSnapshot();
        co_return;
    }
    std::optional<PlayerTrackPayload> track = co_await _diskCache.readPayloadIfReady(trackId);
    if (!guard) {
        co_return;
    }
    BusySection busy(this);
    if (!track) {
        const quint64 wish = _wishCount;
        track = (co_await _repository->trackPlayback(trackId)).track;
        if (!guard || wish != _wishCount) {
            co_return; // a stop or another track was asked for meanwhile
        }
    }
    co_await _switchToTrack(*track, _audioPlayer->playing(), true);
}

QCoro::Task<void> PlaybackCoordinator::changePlaylist(std::optional<qint64> playlistId) {
    QPointer guard(this);
    AppDebug::logPlayer(
        QStringLiteral("switch playback · %1")
            .arg(playlistId ? QStringLiteral("playlist #%1").arg(*playlistId) : QStringLiteral("autoplay")));
    {
        BusySection busy(this);
        co_await _repository->selectPlaylist(playlistId);
        if (!guard) {
            co_return;
        }
        co_await bootstrap();
        if (!guard) {
            co_return;
        }
        _cancelTrackEndSubscription();
        _setPrefetchedNext(std::nullopt);
        _history.clear();
        _resumeTarget.reset();
        co_await _mainStopForSourceChange();
        if (!guard) {
            co_return;
        }
        _clearCurrentTrack();
        _notify();
        co_await prepareQueue();
        if (!guard) {
            co_return;
        }
    }
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::userPressedPlayOrResume() {
    QPointer guard(this);
    _setPlayIntended(true);
    if (_audioPlayer->playing()) {
        co_return;
    }
    co_await _audioPlayer->play();
    if (!guard) {
        co_return;
    }
    // A track that was loaded but never started reports its start now.
    if (_currentTrack && !_started) {
        _started = true;
        startDetached(_requestPrefetchAfterStart(*_currentTrack), lcOrvantaPlayer(),
                      QStringLiteral("start report"));
    }
    _notify();
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::pause() {
    QPointer guard(this);
    _setPlayIntended(false);
    co_await _audioPlayer->pause();
    if (guard) {
        _requestVenueStateSnapshot();
    }
}

QCoro::Task<void> PlaybackCoordinator::seek(std::chrono::milliseconds position) {
    QPointer guard(this);
    co_await _audioPlayer->seek(position);
    if (guard) {
        _requestVenueStateSnapshot();
    }
}

QCoro::Task<void> PlaybackCoordinator::stop() {
    QPointer guard(this);
    _setPlayIntended(false);
    co_await _mainStopForSourceChange();
    if (!guard) {
        co_return;
    }
    _clearCurrentTrack();
    _notify();
    _requestVenueStateSnapshot();
}

QCoro::Task<void> PlaybackCoordinator::setAppVolume(double volume) {
    QPointer guard(this);
    const double clamped = std::clamp(volume, 0.0, 1.0);
    co_await _audioPlayer->setVolume(clamped);
    if (!guard) {
        co_return;
    }
    _unsavedVolume = clamped;
    _volumeSaveTimer.start();
    _notify();
    _requestVenueStateSnapshot();
}

void PlaybackCoordinator::_setPlayIntended(bool playing) {
    if (std::exchange(_playIntended, playing) != playing) {
        PlayerPlayingStore::write(playing);
        _planNext();
    }
}

void PlaybackCoordinator::_saveVolume() {
    _volumeSaveTimer.stop();
    if (const std::optional<double> volume = std::exchange(_unsavedVolume, std::nullopt)) {
        PlayerVolumeStore::write(*volume);
    }
}

// ---- track ends ----

// A stream slower than its music, or one that stops delivering, need not fail or end: the
// player only waits for data. Music that should play and waits too long gives way to the next.
void PlaybackCoordinator::_watchForStall(const AudioPlayerState &state) {
    if (state.processingState != ProcessingState::Buffering) {
        _stallTimer.stop();
    } else if (!_stallTimer.isActive()) {
        _stallTimer.start();
    }
}

void PlaybackCoordinator::_onStalled() {
    if (_audioPlayer->processingState() != ProcessingState::Buffering || !_playIntended || !_currentTrackId) {
        return;
    }
    if (_audioLock.isLocked()) {
        _stallTimer.start(); // a load in progress has time-outs of its own
        return;
    }
    AppDebug::logPlayer(
        QStringLiteral("⚠️ the audio waits for data · %1 ms · move on").arg(_timeouts.stall.count()));
    _onTrackOver(TrackOver::Failed);
}

void PlaybackCoordinator::_onTrackOver(TrackOver reason) {
    if (!_completionSubscription) {
        return; // not following track ends: before the first track is ready, or disposed
    }
    const PendingMoveOn over{reason, _loadCount};
    // A busy section changing the source replaces the track anyway; should it fail, see _exitBusy.
    if (_busyDepth > 0 && _audioLock.isLocked()) {
        _moveOnAfterBusy = over;
        return;
    }
    startDetached(_moveOnSerialized(over), lcOrvantaPlayer(), QStringLiteral("track end"));
}

QCoro::Task<void> PlaybackCoordinator::_moveOnSerialized(PendingMoveOn over) {
    QPointer guard(this);
    const AsyncLock::Guard lock = co_await _completionLock.acquire();
    if (!guard) {
        co_return;
    }
    // Stale once another track has been loaded, or the ended track was started again.
    if (over.load != _loadCount || !_completionSubscription ||
        (over.reason == TrackOver::Ended && _audioPlayer->processingState() != ProcessingState::Completed)) {
        co_return;
    }
    if (over.reason == TrackOver::Failed) {
        AppDebug::logPlayer(QStringLiteral("⚠️ the audio failed · move on"));
    }
    const bool play = over.reason == TrackOver::Ended || _playIntended;
    bool movedOn = true;
    try {
        // A track that ended was playing; after a failure the player stays paused if it was.
        movedOn = co_await _moveOn(play, over.reason == TrackOver::Failed);
    } catch (const std::exception &error) {
        // The server could not be asked and no cached track would play.
        AppDebug::logPlayer(
            QStringLiteral("⚠️ nothing to move on to · %1").arg(QString::fromUtf8(error.what())));
    }
    if (!guard) {
        co_return;
    }
    if (!movedOn) {
        AppDebug::logPlayer(QStringLiteral("⏭️ nothing at hand while busy · after the busy section"));
        _moveOnAfterBusy = over;
        if (_busyDepth == 0) { // the section ended meanwhile
            startDetached(_moveOnSerialized(*std::exchange(_moveOnAfterBusy, std::nullopt)),
                          lcOrvantaPlayer(), QStringLiteral("track end"));
        }
        co_return;
    }
    // Music that should play and does not is tried again later, less often the longer it fails:
    // a spoiled file is purged on its failure, and the server or the network may come back.
    if (play && _playIntended && !_audioPlayer->playerState().playing) {
        _moveOnRetryTimer.start();
        _moveOnRetryTimer.setInterval(std::min<std::chrono::milliseconds>(
            _moveOnRetryTimer.intervalAsDuration() * 2, std::chrono::minutes(1)));
    } else {
        _moveOnRetryTimer.setInterval(_timeouts.moveOnRetry);
    }
}

void PlaybackCoordinator::_reportTrackOver() {
    AppDebug::logPlayer(QStringLiteral("⏭️ track ended · pick next…"));
    if (_currentTrackId) {
        startIgnoringFailure(_repository->heartbeat(QStringLiteral("finished"), *_currentTrackId));
    }
}

void PlaybackCoordinator::_followWith(const PlayerTrackPayload &next, const QString &how) {
    AppDebug::logPlayer(QStringLiteral("⏭️ %1 · #%2 · %3").arg(how).arg(next.id).arg(next.title));
    if (_currentTrack) {
        _pushHistory(*_currentTrack);
    }
}

// The player went on to the queued source by itself: the books of a natural end, without a load.
void PlaybackCoordinator::_onQueuedSourceStarted(const QString &tag) {
    if (!_queued || _queued->source.tag != tag || !_completionSubscription) {
        AppDebug::logPlayer(
            QStringLiteral("queued source started · %1 · not the one queued · ignored").arg(tag));
        return;
    }
    const QueuedNext joined = *std::exchange(_queued, std::nullopt);
    _setPrefetchedNext(std::nullopt);
    _reportTrackOver();
    _followWith(joined.track, QStringLiteral("auto-advance"));
    AppDebug::logPlayer(QStringLiteral("source joined · #%1 · %2")
                            .arg(joined.track.id)
                            .arg(joined.localFile ? QStringLiteral("📁 file") : QStringLiteral("🌐 stream")));
    _takeTrack(joined.track);
    _localFilePath = joined.localFile;
    _trackStarted(joined.track);
}

QCoro::Task<bool> PlaybackCoordinator::_moveOn(bool play, bool cacheFirst) {
    QPointer guard(this);
    // A busy section waits, on the server mostly, and decides what plays once it completes; until
    // then a track at hand plays, chosen without asking the server again (a second request would
    // wait as long, and a playlist change in flight makes the old playlist's answer moot). The end
    // is reported once a track is at hand: with none, it is handled after the section.
    const bool bridging = _busyDepth > 0;
    if (!bridging) {
        _reportTrackOver();
    }
    const auto begin = [this, play](const PlayerTrackPayload &track) {
        return play ? _beginPlaying(track) : _prepareTrack(track);
    };

    const quint64 load = _loadCount;
    std::optional<PlayerTrackPayload> candidate;
    QString how = QStringLiteral("auto-advance");
    if (cacheFirst && _currentTrackId) {
        const QSet<qint64> excluded{*_currentTrackId};
        candidate = co_await _randomCachedTrack(excluded);
        if (!guard) {
            co_return true;
        }
        how = QStringLiteral("from the cache");
    }

    if (!candidate && _resumeTarget && !bridging) {
        // The end of a remotely chosen track: back to the playlist it interrupted. When the
        // server cannot be reached for that, the music goes on as after any other track.
        const qint64 target = *std::exchange(_resumeTarget, std::nullopt);
        const std::optional<qint64> playlistId = target == 0 ? std::nullopt : std::optional(target);
        std::optional<NextTrackResponse> next;
        try {
            BusySection busy(this);
            co_await _repository->selectPlaylist(playlistId);
            if (!guard) {
                co_return true;
            }
            co_await bootstrap();
            if (!guard) {
                co_return true;
            }
            next = co_await _repository->nextTrack();
        } catch (const ApiException &error) {
            if (isUnauthorized(error)) {
                throw;
            }
            AppDebug::logPlayer(
                QStringLiteral("⚠️ return to the playlist failed · %1 · next from the cache")
                    .arg(QString::fromUtf8(error.what())));
        }
        if (!guard) {
            co_return true;
        }
        if (next) {
            BusySection busy(this);
            co_await begin(next->track);
            co_return true;
        }
    }

    if (!candidate) {
        // The ended track may play again when it is the only one there is.
        candidate = co_await _chooseNextTrack(true, !bridging);
        if (!guard || load != _loadCount) {
            co_return true; // a stop or another track came meanwhile
        }
        how = QStringLiteral("auto-advance");
        // Its download had a whole track's time and still runs: the storage is slower than the
        // music, and its stream would be too. A cached track plays instead; when the ended one is
        // the only one cached, that one again rather than a long silence.
        if (candidate && _currentTrackId && _diskCache.isDownloading(candidate->id)) {
            const QSet<qint64> neitherOfThem{*_currentTrackId, candidate->id};
            std::optional<PlayerTrackPayload> cached = co_await _randomCachedTrack(neitherOfThem);
            if (guard && load == _loadCount && !cached) {
                const QSet<qint64> notTheCandidate{candidate->id};
                cached = co_await _randomCachedTrack(notTheCandidate);
            }
            if (!guard || load != _loadCount) {
                co_return true;
            }
            if (cached) {
                AppDebug::logPlayer(QStringLiteral("⏭️ #%1 still downloads · from the cache meanwhile")
                                        .arg(candidate->id));
                candidate = cached;
            }
        }
    }
    if (!candidate) {
        if (bridging) {
            co_return false;
        }
        AppDebug::logPlayer(QStringLiteral("⏭️ no next track available"));
        co_return true;
    }
    if (load != _loadCount) {
        co_return true;
    }
    if (bridging) {
        _reportTrackOver();
    }
    _followWith(*candidate, how);
    BusySection busy(this);
    co_await begin(*candidate);
    co_return true;
}

// ---- disposal ----

QCoro::Task<void> PlaybackCoordinator::dispose() {
    QPointer guard(this);
    _disposed = true;
    // A player that is closed starts paused; only an unexpected end leaves the flag set.
    _setPlayIntended(false);
    _saveVolume();
    _heartbeatTimer.stop();
    _cancelTrackEndSubscription();
    disconnect(_errorSubscription);
    _localFilePath.reset();
    const AsyncLock::Guard lock = co_await _audioLock.acquire();
    if (!guard) {
        co_return;
    }
    try {
        co_await _audioPlayer->stop();
    } catch (...) {
    }
    if (!guard) {
        co_return;
    }
    co_await _audioPlayer->dispose();
}
