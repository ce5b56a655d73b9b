/*
 * Plays the part of an audio engine without playing sound, while a test steers it. Commands are
 * logged for the test to read, and state changes go through setState(), which signals listeners
 * when the state differs. A new load interrupts a hung one, drops the queued source, enters
 * Loading and then ends as loadOutcome decides. The position moves when a command or the test sets
 * it, not as time passes.
 */
#include "fake_audio_player.h"

#include "playback/gstreamer/embedded_tags.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

struct FakeAudioPlayer::PendingLoad : QObject {
    Q_OBJECT
public:
    bool interrupted = false;
signals:
    void ended();
};

QCoro::Task<void> FakeAudioPlayer::setAudioSource(AudioSource source) {
    interruptLoad();
    _queued.reset();
    loads.append(source);
    _position = 0ms;
    setState({false, ProcessingState::Loading});
    const Load outcome = loadOutcome(source);
    if (outcome == Load::Hang) {
        // The coroutine keeps its own reference, because interruptLoad() clears the member before
        // it emits the signal awaited here.
        auto load = std::make_shared<PendingLoad>();
        _pendingLoad = load;
        co_await qCoro(load.get(), &PendingLoad::ended);
        throw AudioPlayerException(-1, QStringLiteral("Loading interrupted"));
    }
    // Loading takes a turn of the event loop, as a real one does.
    QPointer guard(this);
    co_await QCoro::sleepFor(0ms);
    // The player may be deleted during the wait, so no member may be touched before this check.
    if (!guard) {
        throw AudioPlayerException(-1, QStringLiteral("The player is gone."));
    }
    // A rejected source is told twice: listeners get Idle and then the error signal, and the
    // awaiting caller gets the exception.
    if (outcome == Load::Fail) {
        setState({false, ProcessingState::Idle});
        reportError(1, QStringLiteral("Could not open the source."));
        throw AudioPlayerException(1, QStringLiteral("Could not open the source."));
    }
    // NeverReady matches neither branch, so the call returns normally and the state stays Loading.
    if (outcome == Load::Ready) {
        setState({false, ProcessingState::Ready});
    }
}

QCoro::Task<void> FakeAudioPlayer::queueNext(std::optional<AudioSource> source) {
    // Logged before the move below, which leaves `source` without its contents.
    queueCalls.append(source);
    _queued = std::move(source);
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::play() {
    calls << QStringLiteral("play");
    setState({true, _state.processingState});
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::pause() {
    calls << QStringLiteral("pause");
    setState({false, _state.processingState});
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::stop() {
    calls << QStringLiteral("stop");
    interruptLoad();
    _queued.reset();
    _position = 0ms;
    setState({false, ProcessingState::Idle});
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::seek(std::chrono::milliseconds position) {
    calls << QStringLiteral("seek:%1").arg(position.count());
    setPosition(position);
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::setVolume(double volume) {
    calls << QStringLiteral("volume:%1").arg(volume);
    _volume = volume;
    co_return;
}

QCoro::Task<void> FakeAudioPlayer::dispose() {
    calls << QStringLiteral("dispose");
    interruptLoad();
    co_return;
}

void FakeAudioPlayer::setPosition(std::chrono::milliseconds position) {
    _position = position;
    emit positionChanged(position);
}

void FakeAudioPlayer::setDuration(std::optional<std::chrono::milliseconds> duration) {
    _duration = duration;
    emit durationChanged(duration);
}

void FakeAudioPlayer::finishTrack() {
    setState({false, ProcessingState::Completed});
}

bool FakeAudioPlayer::startQueued() {
    // Taking the source out empties the queue, so a second call returns false unless another was
    // queued.
    const std::optional<AudioSource> next = std::exchange(_queued, std::nullopt);
    if (!next) {
        return false;
    }
    // Position and state are set first, so a handler of queuedSourceStarted already reads 0 ms and
    // Ready. `loads` is not extended, so lastTag() keeps naming the source loaded before.
    setPosition(0ms);
    setState({true, ProcessingState::Ready});
    emit queuedSourceStarted(next->tag);
    return true;
}

void FakeAudioPlayer::stall() {
    setState({_state.playing, ProcessingState::Buffering});
}

void FakeAudioPlayer::reportError(int code, const QString &message) {
    emit errorOccurred(AudioPlayerError{code, message, 0});
}

void FakeAudioPlayer::setState(AudioPlayerState state) {
    if (state != _state) {
        _state = state;
        emit playerStateChanged(state);
    }
}

void FakeAudioPlayer::interruptLoad() {
    // The member is cleared before the signal, so a handler that starts another load cannot
    // interrupt this one again.
    if (const auto load = std::exchange(_pendingLoad, nullptr)) {
        emit load->ended();
    }
}

#include "fake_audio_player.moc"

std::optional<EmbeddedTags> FakeAudioPlayer::embeddedTags(const QString &path) const {
    return readEmbeddedTags(path);
}
