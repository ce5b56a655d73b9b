#pragma once

#include "audio_player.h"

#include <QMediaPlayer>

#include <memory>

class QAudioOutput;

// The audio player on Qt Multimedia (QMediaPlayer with a QAudioOutput), GStreamer backend.
//
// Processing states follow the media status: no media and invalid media are idle, loading is
// loading, buffering and stalled are buffering, loaded and buffered are ready, end of media is
// completed. Playing is QMediaPlayer's playing state.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    // Streams play from the address `resolveStream` gives for them.
    explicit QtAudioPlayer(StreamAddressResolver resolveStream, QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    QCoro::Task<void> setAudioSource(AudioSource source) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> dispose() override;

    AudioPlayerState playerState() const override { return _state; }
    std::chrono::milliseconds position() const override;
    std::optional<std::chrono::milliseconds> duration() const override { return _duration; }
    double volume() const override;
    std::optional<EmbeddedTags> embeddedTags(const QString &path) const override;

private:
    struct PendingLoad;

    void attachMediaPlayer();
    void retireMediaPlayer();
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &message);
    void onDurationChanged(qint64 milliseconds);
    void publishState();
    void settlePendingLoad(std::optional<AudioPlayerException> failure);
    static void settle(const std::shared_ptr<PendingLoad> &load, std::optional<AudioPlayerException> failure);

    StreamAddressResolver _resolveStream;
    // Counts the loads and stops: a stream resolved after a later one is not loaded.
    quint64 _loadCount = 0;
    QMediaPlayer *_player = nullptr;
    QAudioOutput *_output = nullptr;
    // As set: the output keeps a float, which would report 0.4 as 0.4000000059604645.
    double _volume = 1.0;
    AudioPlayerState _state;
    std::optional<std::chrono::milliseconds> _duration;
    std::shared_ptr<PendingLoad> _pendingLoad;
    // A media player that reported an error is not given another source: its pipeline may still
    // post errors of the failed one, which would count against the next (GStreamer reports a
    // damaged file twice, the second time late). The next source gets a fresh media player.
    bool _mediaPlayerFailed = false;
};
