/*
 * Builds small audio files, pictures and track records in code, so tests need no binary files
 * beside them. The WAV makers share one writer and differ only in the function that yields each
 * sample; the MP3 maker repeats one hand-made frame, which can then be written to disk and tagged
 * through TagLib. The last function puts a track's audio and its JSON record into a disk cache's
 * directory. Failed file writes and failed tagging throw.
 */
#include "audio_fixtures.h"

#include "core/ordered_json.h"
#include "data/track_disk_cache_io.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

namespace audio_fixtures {

namespace {

// Writes a 44-byte header and then mono 16-bit PCM. The RIFF size leaves out its own first 8
// bytes, hence 36 plus the data: 8000 samples make 16000 data bytes, a size field of 16036 and a
// file of 16044.
QByteArray wav(int sampleRate, qint32 samples, const std::function<qint16(qint32)> &sample) {
    const qint32 dataBytes = samples * 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes, because streaming a C string with << would put a length in front of it.
    out.writeRawData("RIFF", 4);
    out << qint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << qint32(16) << qint16(1) << qint16(1) << qint32(sampleRate) << qint32(sampleRate * 2) << qint16(2)
        << qint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (qint32 i = 0; i < samples; ++i) {
        out << sample(i);
    }
    return wav;
}

qint32 samplesOf(std::chrono::milliseconds duration, int sampleRate) {
    // Multiplying before dividing keeps durations below a second: 250 ms at 44100 Hz gives 11025
    // samples.
    return static_cast<qint32>(sampleRate * duration.count() / 1000);
}

} // namespace

QByteArray sineWav(std::chrono::milliseconds duration, int sampleRate) {
    return wav(sampleRate, samplesOf(duration, sampleRate), [sampleRate](qint32 i) {
        // A 440 Hz tone at about a quarter of full scale, well clear of clipping.
        return static_cast<qint16>(8000 * std::sin(2 * std::numbers::pi * 440 * i / sampleRate));
    });
}

QByteArray levelWav(std::chrono::milliseconds duration, qint16 level, int sampleRate) {
    return wav(sampleRate, samplesOf(duration, sampleRate), [level](qint32) { return level; });
}

QByteArray silentMp3(int frames) {
    // 144 * 128000 / 44100 bytes per frame; all-zero side information decodes as silence.
    constexpr int kFrameBytes = 417;
    // The exact size is 417.96 bytes, cut to 417 because the padding bit is off. A frame holds
    // 1152 samples, about 26 ms, so 100 frames last some 2.6 s.
    QByteArray frame(kFrameBytes, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB); // MPEG-1, layer III, no CRC
    frame[2] = char(0x90); // 128 kbit/s, 44.1 kHz, no padding
    frame[3] = char(0xC4); // mono, original
    return frame.repeated(frames);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void writeTaggedMp3(const QString &path, const QString &title, const QList<QByteArray> &pictures,
                    int frames) {
    // The audio must be on disk first: TagLib opens an existing file and adds the tag to it.
    writeFile(path, silentMp3(frames));
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::MPEG::File file(encoded.constData());
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
    for (const QByteArray &picture : pictures) {
        // The tag takes ownership of the frame in addFrame, so it must not be deleted here.
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/png");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(TagLib::ByteVector(picture.constData(), static_cast<unsigned int>(picture.size())));
        tag->addFrame(frame);
    }
    if (!file.save(TagLib::MPEG::File::ID3v2)) {
        throw std::runtime_error("cannot tag " + path.toStdString());
    }
}

QByteArray pictureBytes(QSize size, const char *format) {
    // One bit per pixel keeps huge pictures cheap to make: 8000 x 8000 takes 8 MB instead of 256
    // MB at 32 bits.
    QImage image(size, QImage::Format_Mono);
    // A new QImage holds uninitialized pixels; filling it makes the bytes the same on every run.
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

PlayerTrackPayload track(qint64 id, const QString &url, std::optional<qint64> durationSeconds,
                         const QString &title) {
    PlayerTrackPayload payload;
    payload.id = id;
    // Only a null title gets the default, such as "Track 7"; an empty one is kept, for tests of
    // untitled tracks.
    payload.title = title.isNull() ? QStringLiteral("Track %1").arg(id) : title;
    payload.url = url;
    payload.durationSeconds = durationSeconds;
    return payload;
}

// For id 7 this leaves 7.mp3 and 7.json in the cache directory, both written before the playback
// hit is recorded. The suffix is .mp3 whatever format the audio bytes have.
QString cacheCompleteTrack(TrackDiskCache &cache, const PlayerTrackPayload &record, const QByteArray &audio) {
    test_support::runTask(cache.ensureInitialized());
    const QString path = cache.directory() + QStringLiteral("/%1.mp3").arg(record.id);
    writeFile(path, audio);
    OrderedJsonObject meta;
    meta.insert(QStringLiteral("file_suffix"), QStringLiteral(".mp3"))
        .insert(QStringLiteral("track"), record.toJson());
    writeFile(cache.directory() + QStringLiteral("/%1.json").arg(record.id), meta.toJson());
    test_support::runTask(cache.recordPlaybackHit(record.id));
    return path;
}

} // namespace audio_fixtures
