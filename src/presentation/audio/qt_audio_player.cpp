#include "qt_audio_player.h"

#include "embedded_tags.h"

#include <QAudioOutput>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace {

ProcessingState processingStateOf(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadingMedia:
        return ProcessingState::Loading;
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        return ProcessingState::Buffering;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return ProcessingState::Ready;
    case QMediaPlayer::EndOfMedia:
        return ProcessingState::Completed;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return ProcessingState::Idle;
}

const QString kInterrupted = QStringLiteral("Loading interrupted");

} // namespace

// One setAudioSource waiting for its source to load.
struct QtAudioPlayer::PendingLoad : QObject {
    Q_OBJECT
public:
    bool isSettled = false;
    std::optional<AudioPlayerException> failure;
signals:
    void settled();
};

QtAudioPlayer::QtAudioPlayer(StreamAddressResolver resolveStream, QObject *parent)
    : AudioPlayer(parent)
    , _resolveStream(std::move(resolveStream)) {
    selectMediaBackend();
    attachMediaPlayer();
}

QtAudioPlayer::~QtAudioPlayer() {
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
}

QCoro::Task<void> QtAudioPlayer::setAudioSource(AudioSource source) {
    if (!_player) {
        throw AudioPlayerException(-1, QStringLiteral("The player was disposed."));
    }
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
    const quint64 loadCount = ++_loadCount;
    if (!source.uri.isLocalFile()) {
        QPointer guard(this);
        // A refused redirect, or a host that does not answer, fails the load as a bad source does.
        std::optional<AudioPlayerException> unresolved;
        try {
            source.uri = co_await _resolveStream(source.uri);
        } catch (const std::exception &error) {
            unresolved = AudioPlayerException(QMediaPlayer::ResourceError, QString::fromUtf8(error.what()));
        }
        if (unresolved) {
            throw *unresolved;
        }
        if (!guard || loadCount != _loadCount || !_player) {
            throw AudioPlayerException(-1, kInterrupted);
        }
    }
    if (std::exchange(_mediaPlayerFailed, false)) {
        retireMediaPlayer();
        attachMediaPlayer();
        onDurationChanged(0);
        publishState();
    }
    if (_player->playbackState() != QMediaPlayer::StoppedState) {
        // A new source on a playing or paused media player first reports the old one as loaded,
        // and loads the new one only after that: stopped first, only the new load reports.
        _player->stop();
    }
    if (_player->source() == source.uri) {
        // QMediaPlayer ignores the address it already has: unload it so that it loads afresh.
        _player->setSource(QUrl());
    }
    auto load = std::make_shared<PendingLoad>();
    _pendingLoad = load;
    _player->setSource(source.uri);
    if (!load->isSettled) {
        co_await qCoro(load.get(), &PendingLoad::settled);
    }
    if (load->failure) {
        throw *load->failure;
    }
}

void QtAudioPlayer::attachMediaPlayer() {
    _player = new QMediaPlayer(this);
    _output = new QAudioOutput(this);
    _output->setVolume(static_cast<float>(_volume));
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onMediaStatusChanged);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, &QtAudioPlayer::publishState);
    connect(_player, &QMediaPlayer::errorOccurred, this, &QtAudioPlayer::onError);
    connect(_player, &QMediaPlayer::durationChanged, this, &QtAudioPlayer::onDurationChanged);
    connect(_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 milliseconds) { emit positionChanged(std::chrono::milliseconds(milliseconds)); });
}

// Nothing the retired player reports reaches this one any more. It may be in the middle of
// emitting one of its signals, so it goes on the next turn of the event loop.
void QtAudioPlayer::retireMediaPlayer() {
    _player->disconnect(this);
    _player->stop();
    _player->deleteLater();
    _output->deleteLater();
    _player = nullptr;
    _output = nullptr;
}

QCoro::Task<void> QtAudioPlayer::play() {
    if (_player) {
        _player->play();
    }
    co_return;
}

QCoro::Task<void> QtAudioPlayer::pause() {
    if (_player) {
        _player->pause();
    }
    co_return;
}

QCoro::Task<void> QtAudioPlayer::stop() {
    ++_loadCount;
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
    if (_player) {
        _player->stop();
        _player->setSource(QUrl());
    }
    co_return;
}

QCoro::Task<void> QtAudioPlayer::seek(std::chrono::milliseconds position) {
    if (_player) {
        _player->setPosition(position.count());
    }
    co_return;
}

QCoro::Task<void> QtAudioPlayer::setVolume(double volume) {
    if (_output) {
        _volume = std::clamp(volume, 0.0, 1.0);
        _output->setVolume(static_cast<float>(_volume));
    }
    co_return;
}

QCoro::Task<void> QtAudioPlayer::dispose() {
    ++_loadCount;
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
    if (_player) {
        retireMediaPlayer();
    }
    co_return;
}

std::chrono::milliseconds QtAudioPlayer::position() const {
    return std::chrono::milliseconds(_player ? _player->position() : 0);
}

std::optional<EmbeddedTags> QtAudioPlayer::embeddedTags(const QString &path) const {
    return readEmbeddedTags(path);
}

double QtAudioPlayer::volume() const {
    return _output ? _volume : 0.0;
}

void QtAudioPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia) {
        settlePendingLoad(std::nullopt);
    } else if (status == QMediaPlayer::InvalidMedia) {
        settlePendingLoad(
            AudioPlayerException(QMediaPlayer::ResourceError, QStringLiteral("Invalid media.")));
    }
    publishState();
}

void QtAudioPlayer::onError(QMediaPlayer::Error error, const QString &message) {
    _mediaPlayerFailed = true;
    const bool loaded = _player && !_player->source().isEmpty();
    // Taken before the error is told: a listener may move on to the next source at once, and
    // this error must fail the load it belongs to, not that one.
    const std::shared_ptr<PendingLoad> load = std::exchange(_pendingLoad, nullptr);
    emit errorOccurred(
        AudioPlayerError{static_cast<int>(error), message, loaded ? std::optional(0) : std::nullopt});
    settle(load, AudioPlayerException(static_cast<int>(error), message));
}

void QtAudioPlayer::onDurationChanged(qint64 milliseconds) {
    const auto duration =
        milliseconds > 0 ? std::optional(std::chrono::milliseconds(milliseconds)) : std::nullopt;
    if (duration != _duration) {
        _duration = duration;
        emit durationChanged(_duration);
    }
}

void QtAudioPlayer::publishState() {
    const AudioPlayerState state{_player && _player->playbackState() == QMediaPlayer::PlayingState,
                                 _player ? processingStateOf(_player->mediaStatus()) : ProcessingState::Idle};
    if (state != _state) {
        _state = state;
        emit playerStateChanged(_state);
    }
}

// The first outcome counts: a later error of the same load only goes to the error stream.
void QtAudioPlayer::settlePendingLoad(std::optional<AudioPlayerException> failure) {
    settle(std::exchange(_pendingLoad, nullptr), std::move(failure));
}

void QtAudioPlayer::settle(const std::shared_ptr<PendingLoad> &load,
                           std::optional<AudioPlayerException> failure) {
    if (!load) {
        return;
    }
    load->failure = std::move(failure);
    load->isSettled = true;
    emit load->settled();
}

#include "qt_audio_player.moc"
