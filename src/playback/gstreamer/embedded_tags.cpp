#include "embedded_tags.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <algorithm>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

// No track's cover is larger: one that is, is left out.
constexpr unsigned int kMaxPictureBytes = 4 * 1024 * 1024;
// TagLib reads a tag or a picture block in one piece: one larger than a cover at its largest
// with its text is not read at all.
constexpr unsigned long kMaxTagReadBytes = kMaxPictureBytes + 1024 * 1024;
// The cover is shown 280 px a side at most, drawn at twice that on high-density screens.
constexpr int kShownPictureSide = 560;
// PNG and WebP decode whole before they are scaled down: at most 64 MB.
constexpr qint64 kMaxDecodedPixels = 4096 * 4096;
// What covers are; other formats' decoders are not handed a file's bytes.
const QList<QByteArray> kPictureFormats = {"jpeg", "png", "webp"};

// The file as TagLib reads it, with no read larger than kMaxTagReadBytes: a short read makes
// TagLib drop the tag or the block, as it does for a damaged one.
class BoundedFileStream final : public TagLib::FileStream {
public:
    using TagLib::FileStream::FileStream;

    TagLib::ByteVector readBlock(unsigned long length) override {
        if (length > kMaxTagReadBytes) {
            _largestRefused = std::max(_largestRefused, length);
            return {};
        }
        return TagLib::FileStream::readBlock(length);
    }

    // The size of the largest read refused; 0 when none was.
    unsigned long largestRefused() const { return _largestRefused; }

private:
    unsigned long _largestRefused = 0;
};

TagLib::ByteVector firstPictureOf(const TagLib::ID3v2::Tag *tag) {
    if (!tag) {
        return {};
    }
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    if (frames.isEmpty()) {
        return {};
    }
    const auto *picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frames.front());
    return picture ? picture->picture() : TagLib::ByteVector();
}

TagLib::ByteVector firstPictureOf(const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
    return pictures.isEmpty() ? TagLib::ByteVector() : pictures.front()->data();
}

TagLib::ByteVector firstPictureOf(TagLib::Ogg::XiphComment *comment) {
    return comment ? firstPictureOf(comment->pictureList()) : TagLib::ByteVector();
}

// TagLib's byte vectors share their data: none of these copies the picture.
TagLib::ByteVector firstPictureOf(TagLib::File *file) {
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        return firstPictureOf(mpeg->ID3v2Tag());
    }
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        return wav->hasID3v2Tag() ? firstPictureOf(wav->ID3v2Tag()) : TagLib::ByteVector();
    }
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        return aiff->hasID3v2Tag() ? firstPictureOf(aiff->tag()) : TagLib::ByteVector();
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
            return covers.isEmpty() ? TagLib::ByteVector() : covers.front().data();
        }
    }
    return {};
}

// The picture as the view may decode it: as it is when it is no larger than it is shown,
// otherwise decoded at that size (and given as PNG). One too large in bytes or pixels, or not
// a cover's format, is left out and `leftOut` says why.
QByteArray shownPicture(const TagLib::ByteVector &data, QString &leftOut) {
    if (data.isEmpty()) {
        return {};
    }
    if (data.size() > kMaxPictureBytes) {
        leftOut = QStringLiteral("a picture of %1 bytes, over %2").arg(data.size()).arg(kMaxPictureBytes);
        return {};
    }
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (!kPictureFormats.contains(reader.format())) {
        leftOut = QStringLiteral("a picture that is no JPEG, PNG or WebP");
        return {};
    }
    const QSize size = reader.size();
    if (size.isEmpty()) {
        leftOut = QStringLiteral("a picture that does not decode: %1").arg(reader.errorString());
        return {};
    }
    if (size.width() <= kShownPictureSide && size.height() <= kShownPictureSide) {
        return QByteArray(bytes.constData(), bytes.size());
    }
    if (qint64(size.width()) * size.height() > kMaxDecodedPixels) {
        leftOut = QStringLiteral("a picture of %1x%2 pixels, over %3")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(kMaxDecodedPixels);
        return {};
    }
    // JPEG decodes at the smaller size itself.
    reader.setScaledSize(size.scaled(kShownPictureSide, kShownPictureSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    QByteArray shown;
    QBuffer output(&shown);
    if (image.isNull() || !output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG")) {
        leftOut = QStringLiteral("a picture that does not decode: %1").arg(reader.errorString());
        return {};
    }
    return shown;
}

} // namespace

std::optional<EmbeddedTags> readEmbeddedTags(const QString &path) {
#ifdef Q_OS_WIN
    BoundedFileStream stream(reinterpret_cast<const wchar_t *>(path.utf16()), true);
#else
    const QByteArray encoded = QFile::encodeName(path);
    BoundedFileStream stream(encoded.constData(), true);
#endif
    if (!stream.isOpen()) {
        return std::nullopt;
    }
    const TagLib::FileRef ref(&stream, false);
    if (ref.isNull() || !ref.file()->isValid()) {
        return std::nullopt;
    }
    EmbeddedTags tags;
    if (ref.tag()) {
        tags.title = QString::fromUtf8(ref.tag()->title().toCString(true));
    }
    tags.firstPicture = shownPicture(firstPictureOf(ref.file()), tags.leftOutPicture);
    if (stream.largestRefused() > 0) {
        tags.leftOutPicture = QStringLiteral("a tag of %1 bytes, over %2: not read")
                                  .arg(stream.largestRefused())
                                  .arg(kMaxTagReadBytes);
    }
    return tags;
}
