#pragma once

#include "domain/entities/player_track_payload.h"

class TrackDiskCache;

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace audio_fixtures {

// A mono 16-bit PCM WAV file holding a sine tone.
QByteArray sineWav(std::chrono::milliseconds duration, int sampleRate = 22050);

// A mono 16-bit PCM WAV file whose samples all have one value: a gap or a step in it shows at
// the sink as it is.
QByteArray levelWav(std::chrono::milliseconds duration, qint16 level, int sampleRate = 44100);

// An MP3 file of silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono), about 26 ms each.
QByteArray silentMp3(int frames);

// Writes a silent MP3 to `path` with an ID3v2 title and the given attached pictures, in order.
void writeTaggedMp3(const QString &path, const QString &title, const QList<QByteArray> &pictures,
                    int frames = 40);

// A picture of one colour, encoded in `format` ("PNG", "JPEG").
QByteArray pictureBytes(QSize size, const char *format = "PNG");

void writeFile(const QString &path, const QByteArray &bytes);

// Puts a track's files into the cache folder as a finished download leaves them, most recently
// used; returns the audio file's path.
QString cacheCompleteTrack(TrackDiskCache &cache, const PlayerTrackPayload &record,
                           const QByteArray &audio = QByteArray(70000, 'a'));

PlayerTrackPayload track(qint64 id, const QString &url, std::optional<qint64> durationSeconds = std::nullopt,
                         const QString &title = QString());

} // namespace audio_fixtures
