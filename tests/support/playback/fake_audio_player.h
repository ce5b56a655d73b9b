#pragma once

#include "playback/audio_player.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// A scripted AudioPlayer: loads end as the test says, and the test moves the position and ends
// tracks. Playing follows Qt's player: a track that ends is no longer playing.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    enum class Load {
        // The source loads and is ready.
        Ready,
        // The source is rejected.
        Fail,
        // set-source never completes (until a stop or another load interrupts it).
        Hang,
        // set-source completes, but the decoder never gets ready.
        NeverReady,
    };

    // Decides how each load ends; by default every source is ready.
    std::function<Load(const AudioSource &)> loadOutcome = [](const AudioSource &) { return Load::Ready; };

    // Every source asked for, in order.
    QList<AudioSource> loads;
    // Every other call: "play", "pause", "stop", "seek:<ms>", "volume:<v>", "dispose".
    QStringList calls;
    // Every source handed to queueNext, in order; none for a withdrawal.
    QList<std::optional<AudioSource>> queueCalls;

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
    double volume() const override { return _volume; }
    // The real reader: the tags are the file's, whoever plays it.
    std::optional<EmbeddedTags> embeddedTags(const QString &path) const override;

    // Script.
    void setPosition(std::chrono::milliseconds position);
    void setDuration(std::optional<std::chrono::milliseconds> duration);
    // The loaded track plays to its end.
    void finishTrack();
    void reportError(int code, const QString &message);
    // The loaded source waits for data (as a stream slower than its music does).
    void stall();
    void setState(AudioPlayerState state);
    // The source queued now (a load or a stop withdraws it).
    const std::optional<AudioSource> &queued() const { return _queued; }
    // The loaded source plays to its end and the queued one follows without a gap; false when
    // nothing is queued (the caller then ends the track with finishTrack()).
    bool startQueued();
    QString lastTag() const { return loads.isEmpty() ? QString() : loads.last().tag; }
    int callCount(const QString &call) const { return static_cast<int>(calls.count(call)); }

private:
    struct PendingLoad;
    void interruptLoad();

    AudioPlayerState _state;
    std::chrono::milliseconds _position{0};
    std::optional<std::chrono::milliseconds> _duration;
    double _volume = 1.0;
    std::shared_ptr<PendingLoad> _pendingLoad;
    std::optional<AudioSource> _queued;
};
