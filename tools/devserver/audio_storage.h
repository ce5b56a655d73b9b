#pragma once

#include "http_types.h"

#include <QDateTime>
#include <QString>

namespace devserver {

class Faults;
class StateStore;

// The storage behind the presigned audio URLs, and the public cover images.
//
// Audio URLs are /storage/audio/{file}?expires={unix time}&signature={hex}, the signature being
// an HMAC-SHA256 of the path and the expiry under the storage key: a URL that was altered or has
// expired answers 403. Range requests are answered with 206 so players can seek in a stream.
class AudioStorage {
public:
    AudioStorage(StateStore &store, const Faults &faults, QString assetDir, QString uploadDir);

    QString signedAudioUrl(const QString &origin, const QString &fileName, int ttlSeconds) const;
    QString coverUrl(const QString &origin, const QString &fileName) const;
    QString coverPath(const QString &fileName) const;
    QString uploadDir() const { return _uploadDir; }

    Reply serve(const Request &request) const;

    bool verify(const QString &path, const QString &expires, const QByteArray &signature,
                const QDateTime &now) const;

    struct ByteRange {
        qint64 first = 0;
        qint64 last = 0;
    };
    enum class RangeKind { Whole, Partial, Unsatisfiable };
    // Reads a Range header for a body of `size` bytes. One range of bytes is honoured; a header
    // that is malformed or asks for several ranges is ignored (the whole body is sent).
    static RangeKind parseRange(const QByteArray &header, qint64 size, ByteRange *range);

    static QByteArray contentTypeFor(const QString &fileName);
    static bool isSafeFileName(const QString &fileName);

private:
    QByteArray sign(const QString &path, const QString &expires) const;
    Reply serveAudio(const Request &request, const QString &fileName) const;
    Reply serveFile(const Request &request, const QString &path) const;

    StateStore &_store;
    const Faults &_faults;
    QString _assetDir;
    QString _uploadDir;
};

} // namespace devserver
