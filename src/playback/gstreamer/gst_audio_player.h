#pragma once

#include "playback/audio_player.h"

#include <QTimer>

#include <memory>

typedef struct _GstMessage GstMessage;

// The audio player on GStreamer: one `playbin` per source, its audio through a `volume` of ours
// into the system's sink.
//
// Nothing here blocks the UI thread on the framework: state changes are asynchronous and their
// outcome is read from the bus, whose messages reach this thread stamped with their source's
// generation (a message of an earlier source is dropped); seeks and the teardown of a pipeline
// run on worker threads. A source that does not reach the state asked of it, or finish a seek,
// within kStateChangeBound fails as an audio error does.
//
// Processing states: idle without a source, loading until the source has prerolled, buffering
// while a stream refills (the pipeline waits paused meanwhile), ready, completed at its end.
// Playing is the request to play; it ends with the source.
class GstAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStateChangeBound = std::chrono::seconds(20);

    // Streams play from the address `resolveStream` gives for them.
    explicit GstAudioPlayer(StreamAddressResolver resolveStream, QObject *parent = nullptr);
    ~GstAudioPlayer() override;

    QCoro::Task<void> setAudioSource(AudioSource source) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> dispose() override;

    AudioPlayerState playerState() const override { return _state; }
    std::chrono::milliseconds position() const override { return _position; }
    std::optional<std::chrono::milliseconds> duration() const override { return _duration; }
    double volume() const override { return _disposed ? 0.0 : _volume; }
    std::optional<EmbeddedTags> embeddedTags(const QString &path) const override;

private:
    struct Pipeline;
    struct BusRelay;
    struct PendingLoad;

    void onBusMessage(quint64 generation, GstMessage *message);
    void onError(int code, const QString &message);
    void applyTargetState();
    void startSeek(std::chrono::milliseconds position);
    void updatePosition();
    void updateDuration();
    void unload();
    void publishState();
    void settlePendingLoad(std::optional<AudioPlayerException> failure);
    static void settle(const std::shared_ptr<PendingLoad> &load, std::optional<AudioPlayerException> failure);

    StreamAddressResolver _resolveStream;
    // Counts the loads and stops: a stream resolved after a later one is not loaded.
    quint64 _loadCount = 0;
    quint64 _generation = 0;
    std::unique_ptr<Pipeline> _pipeline;
    bool _playRequested = false;
    bool _disposed = false;
    double _volume = 1.0;
    AudioPlayerState _state;
    std::chrono::milliseconds _position{0};
    std::optional<std::chrono::milliseconds> _duration;
    std::shared_ptr<PendingLoad> _pendingLoad;
    QTimer _stateBound;
    QTimer _positionTicks;
};
