/*
 * Opens an audio file with TagLib and extracts its title and the bytes of its first embedded
 * picture. readEmbeddedTags turns away a file that TagLib cannot open, then passes the open one to
 * the TagLib::File overload, which finds the format by dynamic_cast and hands its tag or picture
 * list to a narrower overload. The pictures are copied out, so the result outlives the FileRef
 * that owns the tags. A missing picture gives an empty array, not a failure.
 */
#include "embedded_tags.h"

#include <QFile>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

QByteArray bytesOf(const TagLib::ByteVector &data) {
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

QByteArray firstPictureOf(const TagLib::ID3v2::Tag *tag) {
    // An MPEG file without an ID3v2 tag arrives here as null.
    if (!tag) {
        return {};
    }
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    if (frames.isEmpty()) {
        return {};
    }
    // Only the front frame is tried, whatever its picture type; if it is not held as an
    // AttachedPictureFrame, the cast gives null and the result is empty.
    const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frames.front());
    return picture ? bytesOf(picture->picture()) : QByteArray();
}

QByteArray firstPictureOf(const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
    return pictures.isEmpty() ? QByteArray() : bytesOf(pictures.front()->data());
}

QByteArray firstPictureOf(TagLib::Ogg::XiphComment *comment) {
    return comment ? firstPictureOf(comment->pictureList()) : QByteArray();
}

QByteArray firstPictureOf(TagLib::File *file) {
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        return firstPictureOf(mpeg->ID3v2Tag());
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        return wav->hasID3v2Tag() ? firstPictureOf(wav->ID3v2Tag()) : QByteArray();
    }
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        return aiff->hasID3v2Tag() ? firstPictureOf(aiff->tag()) : QByteArray();
    }
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        return firstPictureOf(flac->pictureList());
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file)) {
        return firstPictureOf(vorbis->tag());
    }
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file)) {
        return firstPictureOf(opus->tag());
    }
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        const TagLib::MP4::Tag *tag = mp4->tag();
        if (tag && tag->contains("covr")) {
            const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
            return covers.isEmpty() ? QByteArray() : bytesOf(covers.front().data());
        }
    }
    return {};
}

} // namespace

std::optional<EmbeddedTags> readEmbeddedTags(const QString &path) {
#ifdef Q_OS_WIN
    // wchar_t is 16 bits wide on Windows, so the UTF-16 data fits as is; false skips reading the
    // audio properties.
    const TagLib::FileRef ref(reinterpret_cast<const wchar_t *>(path.utf16()), false);
#else
    const QByteArray encoded = QFile::encodeName(path);
    const TagLib::FileRef ref(encoded.constData(), false);
#endif
    // isNull must come first, as file() has nothing to point to otherwise.
    if (ref.isNull() || !ref.file()->isValid()) {
        return std::nullopt;
    }
    EmbeddedTags tags;
    if (ref.tag()) {
        // true asks for UTF-8, matching fromUtf8; the default is Latin-1.
        tags.title = QString::fromUtf8(ref.tag()->title().toCString(true));
    }
    tags.firstPicture = firstPictureOf(ref.file());
    return tags;
}
