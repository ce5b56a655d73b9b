// Turning a track into a ready audio source: the complete cached file when there is one,
// otherwise the stream, guarded by time-outs, with a fall back from a damaged file to the stream.

#include "playback_coordinator.h"

#include "core/detached_task.h"
#include "core/task_timeout.h"
#include "domain/repositories/player_repository.h"

#include <QDeadlineTimer>

using namespace std::chrono_literals;

namespace {

// Sources are made outside coroutine bodies: GCC 12 destroys a braced temporary, or the operand
// of a ?:, inside a co_await expression twice.
QString tagOf(const PlayerTrackPayload &track) {
    return QStringLiteral("track-%1").arg(track.id);
}

// Fails with AudioUrlFormatError when the policy refuses the track's address.
AudioSource streamSource(const PlayerTrackPayload &track, const MediaUrlPolicy &policy) {
    return AudioSource{policy.checked(track.url), tagOf(track)};
}

AudioSource mainSource(const PlayerTrackPayload &track, const std::optional<QString> &cachedFile,
                       const MediaUrlPolicy &policy) {
    return cachedFile ? AudioSource{QUrl::fromLocalFile(*cachedFile), tagOf(track)}
                      : streamSource(track, policy);
}

qint64 wholeSeconds(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

bool isDecoderReady(ProcessingState state) {
    return state == ProcessingState::Ready || state == ProcessingState::Completed;
}

} // namespace

MediaUrlPolicy PlaybackCoordinator::_mediaUrlPolicy() const {
    return MediaUrlPolicy::forApi(_repository->broadcastHttp());
}

QCoro::Task<AudioSource> PlaybackCoordinator::_buildMainSource(PlayerTrackPayload track) {
    QPointer guard(this);
    const MediaUrlPolicy policy = _mediaUrlPolicy();
    const std::optional<QString> path = co_await _diskCache.audioPathIfReady(track.id);
    if (guard) {
        _localFilePath = path;
    }
    co_return mainSource(track, path, policy);
}

QCoro::Task<void> PlaybackCoordinator::_applyAudioSource(PlayerTrackPayload track) {
    QPointer guard(this);
    const AsyncLock::Guard lock = co_await _audioLock.acquire();
    if (!guard) {
        co_return;
    }
    std::exception_ptr failure;
    bool timedOut = false;
    bool fromFile = false;
    try {
        const AudioSource source = co_await _buildMainSource(track);
        if (!guard) {
            co_return;
        }
        fromFile = _localFilePath.has_value();
        co_await withTimeout(_audioPlayer->setAudioSource(source), _timeouts.sourceSet);
        AppDebug::logPlayer(QStringLiteral("source set · #%1 · %2 · await decoder…")
                                .arg(track.id)
                                .arg(fromFile ? QStringLiteral("📁 file") : QStringLiteral("🌐 stream")));
        co_await _awaitDecoderReadyAfterSourceSet(track);
    } catch (const TimeoutError &) {
        timedOut = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard || !failure) {
        co_return;
    }

    if (timedOut) {
        // No fall back after a hang, not even from a file: the player is stopped and the load fails.
        AppDebug::logPlayer(QStringLiteral("❌ setAudioSource hang · #%1 · %2s timeout")
                                .arg(track.id)
                                .arg(wholeSeconds(_timeouts.sourceSet)));
        try {
            co_await _audioPlayer->stop();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    if (!fromFile) {
        AppDebug::logPlayer(
            QStringLiteral("❌ setAudioSource failed · #%1 · %2").arg(track.id).arg(describeFailure(failure)));
        std::rethrow_exception(failure);
    }

    AppDebug::logPlayer(QStringLiteral("⚠️ file open failed · #%1 · %2 · fallback → stream")
                            .arg(track.id)
                            .arg(describeFailure(failure)));
    co_await _diskCache.purgeTrack(track.id);
    if (!guard) {
        co_return;
    }
    _localFilePath.reset();
    std::exception_ptr fallbackFailure;
    try {
        co_await _audioPlayer->setAudioSource(streamSource(track, _mediaUrlPolicy()));
        co_await _awaitDecoderReadyAfterSourceSet(track);
    } catch (...) {
        fallbackFailure = std::current_exception();
    }
    if (guard && fallbackFailure) {
        AppDebug::logPlayer(QStringLiteral("❌ stream fallback failed · #%1 · %2")
                                .arg(track.id)
                                .arg(describeFailure(fallbackFailure)));
        std::rethrow_exception(fallbackFailure);
    }
}

QCoro::Task<void> PlaybackCoordinator::_awaitDecoderReadyAfterSourceSet(PlayerTrackPayload track) {
    QPointer guard(this);
    const QDeadlineTimer deadline(_timeouts.decoderReady);
    // The current state counts; after each change the latest state is what matters.
    while (!isDecoderReady(_audioPlayer->processingState())) {
        const auto remaining = std::max(
            0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        const bool changed =
            co_await waitForSignal(_audioPlayer, &AudioPlayer::playerStateChanged, remaining);
        if (!guard) {
            co_return;
        }
        if (!changed) {
            AppDebug::logPlayer(QStringLiteral("❌ decoder not ready · #%1 · %2s timeout")
                                    .arg(track.id)
                                    .arg(wholeSeconds(_timeouts.decoderReady)));
            throw TimeoutError(_timeouts.decoderReady);
        }
    }
}

QCoro::Task<void> PlaybackCoordinator::_mainStopForSourceChange() {
    QPointer guard(this);
    const AsyncLock::Guard lock = co_await _audioLock.acquire();
    if (!guard) {
        co_return;
    }
    try {
        co_await _audioPlayer->stop();
    } catch (...) {
    }
}

void PlaybackCoordinator::_loadEmbeddedCover() {
    if (_localFilePath) {
        _readEmbeddedCoverFromFile(*_localFilePath);
    }
}

// Reads the file's own title and first picture; an unreadable file changes nothing.
void PlaybackCoordinator::_readEmbeddedCoverFromFile(const QString &file) {
    const std::optional<EmbeddedTags> tags = _audioPlayer->embeddedTags(file);
    if (!tags) {
        return;
    }
    const QString tagTitle = tags->title.trimmed();
    if (_displayTitle.trimmed().isEmpty() && !tagTitle.isEmpty()) {
        _displayTitle = tagTitle;
    }
    if (!tags->leftOutPicture.isEmpty()) {
        AppDebug::logPlayer(QStringLiteral("⚠️ cover left out · #%1 · %2")
                                .arg(_currentTrackId.value_or(0))
                                .arg(tags->leftOutPicture));
    }
    if (!tags->firstPicture.isEmpty()) {
        _embeddedCover = tags->firstPicture;
    }
    if (_embeddedCover || !_displayTitle.isEmpty()) {
        _notify();
    }
}

// ---- the source that follows without a gap ----

void PlaybackCoordinator::_setPrefetchedNext(std::optional<PlayerTrackPayload> next) {
    _prefetchedNext = std::move(next);
    _planNext();
}

// What a natural end of the current track would play, once that is settled: the prefetched track
// while the current one plays on, unless the end returns to a playlist, or the track's download
// still runs (the end then decides between its stream and a cached track).
std::optional<PlayerTrackPayload> PlaybackCoordinator::_gaplessNext() const {
    if (!_currentTrack || !_started || !_playIntended || _resumeTarget || !_prefetchedNext || _disposed) {
        return std::nullopt;
    }
    const std::optional<QSet<qint64>> allowed = _diskRandomAllowedTrackIds();
    if ((allowed && !allowed->contains(_prefetchedNext->id)) ||
        _diskCache.isDownloading(_prefetchedNext->id)) {
        return std::nullopt;
    }
    return _prefetchedNext;
}

void PlaybackCoordinator::_planNext() {
    startDetached(_handNextToPlayer(++_planCount), lcOrvantaPlayer(), QStringLiteral("queue next"));
}

// Hands the player what follows now, or withdraws what no longer does. Plans run in the order they
// were made: one that a later plan overtook while it looked for the file gives way to it.
QCoro::Task<void> PlaybackCoordinator::_handNextToPlayer(quint64 plan) {
    QPointer guard(this);
    const std::optional<PlayerTrackPayload> next = _gaplessNext();
    std::optional<QueuedNext> wanted;
    if (next) {
        const MediaUrlPolicy policy = _mediaUrlPolicy();
        const std::optional<QString> path = co_await _diskCache.audioPathIfReady(next->id);
        if (!guard || plan != _planCount) {
            co_return;
        }
        try {
            wanted = QueuedNext{*next, mainSource(*next, path, policy), path};
        } catch (const std::exception &error) {
            // Its address is refused: nothing follows by itself, and the end finds another track.
            AppDebug::logPlayer(QStringLiteral("queue next · #%1 · %2").arg(next->id).arg(error.what()));
        }
    }
    const auto sourceOf = [](const std::optional<QueuedNext> &queued) {
        return queued ? std::optional(queued->source.uri) : std::nullopt;
    };
    if (sourceOf(wanted) == sourceOf(_queued)) {
        co_return;
    }
    _queued = wanted;
    std::optional<AudioSource> source;
    if (wanted) {
        source = wanted->source;
        AppDebug::logPlayer(
            QStringLiteral("queue next · #%1 · %2")
                .arg(wanted->track.id)
                .arg(wanted->localFile ? QStringLiteral("📁 file") : QStringLiteral("🌐 stream")));
    }
    co_await _audioPlayer->queueNext(source);
}
