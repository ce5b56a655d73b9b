#pragma once

#include "playback/audio_player.h"

#include <QTimer>

#include <memory>
#include <vector>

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
//
// The source handed over by queueNext() is given to playbin, which joins it to the current one
// without a gap. Pause, stop and a load over a playing source fade out (kFadeLength, through a
// fader of ours ahead of the volume) before the pipeline pauses or goes; a source fades in when
// it starts to play or resumes. The state reported follows the request at once. A pause resumes
// where its fade began.
class GstAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStateChangeBound = std::chrono::seconds(20);
    // The length of a fade from full level to silence or back.
    static constexpr std::chrono::milliseconds kFadeLength{200};

    // Streams play from the address `resolveStream` gives for them.
    explicit GstAudioPlayer(StreamAddressResolver resolveStream, QObject *parent = nullptr);
    ~GstAudioPlayer() override;

    QCoro::Task<void> setAudioSource(AudioSource source) override;
    QCoro::Task<void> queueNext(std::optional<AudioSource> source) override;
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
    struct Flow;

    void onBusMessage(quint64 generation, GstMessage *message);
    void onStreamStart(GstMessage *message);
    void onFadeTick();
    void finishPause();
    void reloadAt(std::chrono::milliseconds position);
    void retire();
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
    // Counts the hand-overs: a stream resolved after a later one is not handed over.
    quint64 _queueCount = 0;
    quint64 _generation = 0;
    std::unique_ptr<Pipeline> _pipeline;
    // Pipelines replaced while they played, fading out until they are torn down.
    std::vector<std::unique_ptr<Pipeline>> _retiring;
    bool _playRequested = false;
    bool _disposed = false;
    double _volume = 1.0;
    AudioPlayerState _state;
    std::chrono::milliseconds _position{0};
    std::optional<std::chrono::milliseconds> _duration;
    std::shared_ptr<PendingLoad> _pendingLoad;
    // A source handed over for a load whose pipeline is not made yet.
    std::optional<std::pair<quint64, std::optional<AudioSource>>> _nextOfLoad;
    QTimer _stateBound;
    QTimer _positionTicks;
    // Runs while a fade is to be heard to its end, or a source waits for its last sample.
    QTimer _fadeTicks;
};
