/*
 * Builds signed audio URLs and answers GET requests under the storage prefixes. signedAudioUrl and
 * verify both go through sign, so a URL holds only while the store's storage secret stays the
 * same. The serve method routes by prefix: audio paths pass the name and signature checks in
 * serveAudio, cover paths pass the name check alone, and both end in serveFile. There parseRange
 * chooses between a whole body, a 206 and a 416. The injected faults put redirects in front of the
 * audio or spoil what serveFile sends for audio types.
 */
#include "audio_storage.h"

#include "crypto.h"
#include "faults.h"
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace devserver {

namespace {
const QString kAudioPrefix = QStringLiteral("/storage/audio/");
const QString kHopPrefix = QStringLiteral("/storage/hop/");
const QString kCoverPrefix = QStringLiteral("/storage/covers/");
} // namespace

// The store and the faults are kept as references, so both must outlive this object. They are read
// on each call, which lets a changed fault or secret take effect from the next request.
AudioStorage::AudioStorage(StateStore &store, const Faults &faults, QString assetDir, QString uploadDir)
    : _store(store)
    , _faults(faults)
    , _assetDir(std::move(assetDir))
    , _uploadDir(std::move(uploadDir)) {}

QByteArray AudioStorage::sign(const QString &path, const QString &expires) const {
    // The newline keeps the fields apart: without it, digits moved from the end of the path to the
    // start of the expiry would give the same message and signature.
    return hmacSha256Hex(_store.state().storageSecret, path.toUtf8() + '\n' + expires.toUtf8());
}

QString AudioStorage::signedAudioUrl(const QString &origin, const QString &fileName, int ttlSeconds) const {
    const QString path = kAudioPrefix + fileName;
    const QString expires = QString::number(QDateTime::currentSecsSinceEpoch() + ttlSeconds);
    const QString query =
        QStringLiteral("?expires=%1&signature=%2").arg(expires, QString::fromLatin1(sign(path, expires)));
    // The signature covers the final /storage/audio/ path even when the URL starts at a hop, so
    // the query needs no new signature on the way. With 2 hops a client visits hop/2, hop/1 and
    // then the audio path.
    if (_faults.audioRedirectHops > 0) {
        return origin + kHopPrefix + QString::number(_faults.audioRedirectHops) + QStringLiteral("/audio/") +
               fileName + query;
    }
    return origin + path + query;
}

QString AudioStorage::coverUrl(const QString &origin, const QString &fileName) const {
    return origin + kCoverPrefix + fileName;
}

QString AudioStorage::coverPath(const QString &fileName) const {
    // The "upload-" prefix alone decides the folder, so an uploaded cover must be saved under such
    // a name to be found again.
    return QDir(fileName.startsWith(QLatin1String("upload-")) ? _uploadDir : _assetDir).filePath(fileName);
}

bool AudioStorage::verify(const QString &path, const QString &expires, const QByteArray &signature,
                          const QDateTime &now) const {
    bool ok = false;
    const qint64 expiresAt = expires.toLongLong(&ok);
    // The signature is computed over the expiry as text, exactly as it came in the query; the
    // parsed number serves only for the deadline. A request in the very second of expiry still
    // passes.
    return ok && constantTimeEquals(sign(path, expires), signature) && now.toSecsSinceEpoch() <= expiresAt;
}

bool AudioStorage::isSafeFileName(const QString &fileName) {
    // The pattern admits no slash and no leading dot, which keeps names within one folder; ".." is
    // refused separately because the pattern would let "a..b" through.
    static const QRegularExpression safe(QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._-]*$)"));
    return safe.match(fileName).hasMatch() && !fileName.contains(QLatin1String(".."));
}

QByteArray AudioStorage::contentTypeFor(const QString &fileName) {
    static const QHash<QString, QByteArray> types{
        {"mp3", "audio/mpeg"},  {"wav", "audio/wav"},   {"ogg", "audio/ogg"}, {"opus", "audio/ogg"},
        {"m4a", "audio/mp4"},   {"flac", "audio/flac"}, {"png", "image/png"}, {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"}, {"webp", "image/webp"}, {"gif", "image/gif"},
    };
    // Only the part after the last dot counts, in any letter case, so "a.b.MP3" is audio/mpeg. The
    // result also tells serveFile whether the audio faults apply.
    return types.value(QFileInfo(fileName).suffix().toLower(), "application/octet-stream");
}

AudioStorage::RangeKind AudioStorage::parseRange(const QByteArray &header, qint64 size, ByteRange *range) {
    static const QRegularExpression single(QStringLiteral(R"(^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$)"));
    const auto match = single.match(QString::fromLatin1(header));
    // A lone "-" matches the pattern with both numbers empty, so it has to be ruled out here.
    if (header.isEmpty() || !match.hasMatch() ||
        (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        return RangeKind::Whole;
    }
    // For a size of 1000, "bytes=-200" gives 800 to 999. A suffix longer than the body starts at 0
    // and so covers all of it.
    if (match.captured(1).isEmpty()) { // the last N bytes
        const qint64 suffix = match.captured(2).toLongLong();
        if (suffix == 0 || size == 0) {
            return RangeKind::Unsatisfiable;
        }
        *range = ByteRange{std::max<qint64>(0, size - suffix), size - 1};
        return RangeKind::Partial;
    }
    const qint64 first = match.captured(1).toLongLong();
    // An open or too large end is cut to the last byte: with a size of 1000, both "bytes=900-" and
    // "bytes=900-5000" give 900 to 999.
    const qint64 last =
        match.captured(2).isEmpty() ? size - 1 : std::min(match.captured(2).toLongLong(), size - 1);
    // A reversed range such as "bytes=500-200" counts as malformed and is ignored. Testing it
    // before the size keeps it from becoming a 416 on a short file.
    if (!match.captured(2).isEmpty() && match.captured(2).toLongLong() < first) {
        return RangeKind::Whole;
    }
    // This also catches an empty body, where even "bytes=0-" has no byte to offer.
    if (first >= size) {
        return RangeKind::Unsatisfiable;
    }
    *range = ByteRange{first, last};
    return RangeKind::Partial;
}

Reply AudioStorage::serve(const Request &request) const {
    if (request.method != "GET") {
        return Reply::message(405, QStringLiteral("Method not allowed."));
    }
    const QString path = request.path;
    if (path.startsWith(kCoverPrefix)) {
        const QString fileName = path.mid(kCoverPrefix.size());
        if (!isSafeFileName(fileName)) {
            return notFound();
        }
        return serveFile(request, coverPath(fileName));
    }
    if (path.startsWith(kHopPrefix)) {
        // /storage/hop/{n}/audio/{file}: one redirect nearer to the file.
        const QStringList parts = path.mid(kHopPrefix.size()).split(QLatin1Char('/'));
        bool ok = false;
        const int hops = parts.value(0).toInt(&ok);
        // The size test comes before parts[1] is read, so a path with too few segments cannot
        // index past the list.
        if (!ok || hops < 1 || parts.size() != 3 || parts[1] != QLatin1String("audio")) {
            return notFound();
        }
        const QString next =
            hops == 1 ? kAudioPrefix + parts[2]
                      : kHopPrefix + QString::number(hops - 1) + QStringLiteral("/audio/") + parts[2];
        // The query is passed on in encoded form, since the expiry and signature are first checked
        // when the client reaches the audio path.
        return Reply::redirect(request.origin + next + QLatin1Char('?') +
                               request.query.toString(QUrl::FullyEncoded));
    }
    if (path.startsWith(kAudioPrefix)) {
        return serveAudio(request, path.mid(kAudioPrefix.size()));
    }
    return notFound();
}

Reply AudioStorage::serveAudio(const Request &request, const QString &fileName) const {
    if (!isSafeFileName(fileName)) {
        return notFound();
    }
    const QString expires = request.query.queryItemValue(QStringLiteral("expires"));
    const QByteArray signature = request.query.queryItemValue(QStringLiteral("signature")).toLatin1();
    if (!verify(kAudioPrefix + fileName, expires, signature, QDateTime::currentDateTimeUtc())) {
        return forbidden(QStringLiteral("Request has expired or its signature does not match."));
    }
    return serveFile(request, QDir(_assetDir).filePath(fileName));
}

Reply AudioStorage::serveFile(const Request &request, const QString &path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return notFound();
    }
    Reply reply;
    reply.contentType = contentTypeFor(path);
    reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    // A cut audio file is a short file in every respect, ranges included: players that seek (to
    // read an Ogg file's length from its end, say) see a consistent server.
    const bool audio = reply.contentType.startsWith("audio/");
    const bool cut = audio && _faults.truncateAudioBytes > 0;
    // This is the size the client is told about, and range parsing, Content-Range and reads all
    // use it. Empty wins over truncation, and a cut limit above the real size changes nothing.
    const qint64 size = audio && _faults.spoiledAudio == Faults::SpoiledAudio::Empty ? 0
                        : cut ? std::min(file.size(), _faults.truncateAudioBytes)
                              : file.size();
    // Garbage keeps every byte's place, so ranges of it agree with the whole.
    const auto spoil = [&](QByteArray bytes) {
        if (audio && _faults.spoiledAudio == Faults::SpoiledAudio::Garbage) {
            for (char &byte : bytes) {
                byte = char(byte ^ 0xA5);
            }
        }
        return bytes;
    };
    ByteRange range;
    switch (parseRange(request.header("Range"), size, &range)) {
    case RangeKind::Whole:
        reply.body = spoil(file.read(size));
        return reply;
    case RangeKind::Unsatisfiable:
        reply.status = 416;
        reply.contentType = "text/plain";
        reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
        return reply;
    case RangeKind::Partial:
        file.seek(range.first);
        reply.status = 206;
        // Both ends of a range are inclusive, hence the extra one: 0 to 99 is 100 bytes.
        reply.body = spoil(file.read(range.last - range.first + 1));
        reply.headers.append(qMakePair(
            QByteArray("Content-Range"),
            QStringLiteral("bytes %1-%2/%3").arg(range.first).arg(range.last).arg(size).toLatin1()));
        return reply;
    }
    return reply;
}

} // namespace devserver
