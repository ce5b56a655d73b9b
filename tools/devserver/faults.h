#pragma once

#include "http_types.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

// Faults switched on for reliability tests, through the admin routes or start-up flags.
// Path rules match a request whose path starts with the rule's path.
class Faults {
public:
    // Answer the next `count` requests of a path with this status and body (count < 0: until
    // cleared).
    void failNext(const QString &path, int count, int status, const QByteArray &body);
    // Never answer the next `count` requests of a path (count < 0: until cleared).
    void stallNext(const QString &path, int count);
    // Close the connection of the next `count` requests of a path without an answer, as a
    // network that breaks would (count < 0: until cleared).
    void dropNext(const QString &path, int count);
    void clear();

    std::optional<Reply> takeFailure(const QString &path);
    bool takeStall(const QString &path);
    bool takeDrop(const QString &path);

    int latencyMs = 0;
    bool answerPings = true;
    // When above 0, the realtime server drops every connection this often.
    int realtimeDropEverySeconds = 0;
    // When above 0, audio files are served as if they were cut to this many bytes.
    qint64 truncateAudioBytes = 0;
    // When above 0, an audio body stops after this many bytes and the connection closes, short of
    // the length announced, as a download cut by the network.
    qint64 cutAudioBytes = 0;
    // When above 0, audio bodies are sent at about this many bytes per second, as slow storage
    // would; read on every chunk, so a change applies to bodies already on their way.
    qint64 throttleAudioBytesPerSecond = 0;
    // Audio served whole but unplayable: no bytes at all, or bytes that are no audio format.
    enum class SpoiledAudio { None, Empty, Garbage };
    SpoiledAudio spoiledAudio = SpoiledAudio::None;
    // Redirects before an audio file (the signed URLs point at the first hop).
    int audioRedirectHops = 0;
    bool apiDown = false;

    QJsonObject toJson() const;

private:
    struct Rule {
        QString path;
        int remaining = 0;
        int status = 0;
        QByteArray body;
    };
    // The first rule for the path, counted down (and removed when used up).
    static std::optional<Rule> take(QList<Rule> &rules, const QString &path);

    QList<Rule> _failures;
    QList<Rule> _stalls;
    QList<Rule> _drops;
};

} // namespace devserver
