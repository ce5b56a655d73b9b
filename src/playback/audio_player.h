#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

enum class ProcessingState {
    // Nothing loaded.
    Idle,
    Loading,
    // Waiting for data; cannot play on for now.
    Buffering,
    // Loaded and able to play.
    Ready,
    // Played to its end.
    Completed,
};

struct AudioPlayerState {
    bool playing = false;
    ProcessingState processingState = ProcessingState::Idle;

    bool operator==(const AudioPlayerState &) const = default;
};

// Gives the address a stream URL ends at after its redirects, each checked by the app's own
// client; fails when one is refused. The media framework would follow them unchecked.
using StreamAddressResolver = std::function<QCoro::Task<QUrl>(QUrl)>;

// What to play: a local file URI or a stream URL, and a tag that names it ("track-42").
struct AudioSource {
    QUrl uri;
    QString tag;
};

// An error reported by the player's error stream.
struct AudioPlayerError {
    int code = 0;
    QString message;
    // Index of the item that failed; none when nothing was loaded.
    std::optional<int> index;
};

// What an audio file's own tags say about it.
struct EmbeddedTags {
    QString title;
    // The first attached picture, at most at the size a cover is shown (a larger one decoded at
    // that size); empty when there is none, or it is left out.
    QByteArray firstPicture;
    // Why the first picture is left out (too large, not a cover's format); empty when it is not.
    QString leftOutPicture;
};

// A source that the player could not load.
class AudioPlayerException : public std::runtime_error {
public:
    AudioPlayerException(int code, const QString &message)
        : std::runtime_error(message.toStdString())
        , _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

// The platform audio player, reduced to what the playback engine uses. The state, position,
// duration and error signals are its event streams; the getters give their latest values.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the source paused and completes when it is ready to play; fails with
    // AudioPlayerException when it cannot be loaded, or when another load or a stop replaces it.
    virtual QCoro::Task<void> setAudioSource(AudioSource source) = 0;
    // Hands over the source that follows the current one without a gap, replacing one handed over
    // before; none withdraws it. It starts where the current source ends, and queuedSourceStarted
    // says so; a load or a stop withdraws it. One that cannot follow (withdrawn or replaced in the
    // last second or so, when the join is under way; one that fails to open) never starts: the
    // current source completes as usual. A player that cannot join sources ignores it, and the
    // current source completes as usual.
    virtual QCoro::Task<void> queueNext(std::optional<AudioSource> source);
    // Complete when the request has been accepted.
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    // Stops and unloads the source: the player is idle afterwards.
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position) = 0;
    // 0.0 to 1.0.
    virtual QCoro::Task<void> setVolume(double volume) = 0;
    // Releases the player for good; nothing is called afterwards.
    virtual QCoro::Task<void> dispose() = 0;

    virtual AudioPlayerState playerState() const = 0;
    virtual std::chrono::milliseconds position() const = 0;
    virtual std::optional<std::chrono::milliseconds> duration() const = 0;
    virtual double volume() const = 0;

    // The title and first picture of a local audio file; none when it cannot be read. The player
    // answers because the engine that decodes the files also reads their tags.
    virtual std::optional<EmbeddedTags> embeddedTags(const QString &path) const = 0;

    bool playing() const { return playerState().playing; }
    ProcessingState processingState() const { return playerState().processingState; }

signals:
    // Sent when the playing flag or the processing state changes.
    void playerStateChanged(AudioPlayerState state);
    void positionChanged(std::chrono::milliseconds position);
    // Sent when the length of the loaded audio changes; none when it is unknown.
    void durationChanged(std::optional<std::chrono::milliseconds> duration);
    void errorOccurred(AudioPlayerError error);
    // The source handed over by queueNext() plays now: the one before it played to its end, and
    // position and duration are the new source's. Sent once per join, as the new source reaches
    // the sink, a little before it is heard.
    void queuedSourceStarted(QString tag);
};
