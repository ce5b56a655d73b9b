#include "track_disk_cache_io.h"

#include "core/api_exception.h"
#include "core/app_debug.h"
#include "data/http_client.h"
#include "domain/entities/json_fields.h"
#include "domain/entities/payload_format_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <random>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

using namespace std::chrono_literals;

namespace {

const QString kFolderName = QStringLiteral("orvanta_track_cache");
// Shares the .json ending with the track records; _reconcileOrder tells it apart because its base
// name is not a number.
const QString kOrderFileName = QStringLiteral("lru_order.json");
const QString kDefaultSuffix = QStringLiteral(".mp3");
// Tested in this order against the end of a URL's path.
const QStringList kUrlSuffixes = {".mp3", ".m4a", ".aac", ".mp4", ".wav", ".flac", ".ogg", ".opus"};
// Probed in this order by the start-up lookup.
const QStringList kProbedSuffixes = {".mp3", ".m4a", ".aac", ".wav", ".flac", ".ogg", ".opus"};

// Applies when the duration is absent, zero or negative.
constexpr qint64 kMinBytesWithoutDuration = 65536;
// Far below usual audio bit rates, so this catches truncated bodies and short error pages, not
// modest quality.
constexpr qint64 kMinBytesPerSecond = 1000;
// Decides for tracks of up to 32 seconds: 32 * 1000 is 32000, still under it, while 33 seconds
// already ask for 33000.
constexpr qint64 kMinBytesFloor = 32768;
// Also caps the seconds before the multiplication in minExpectedAudioBytes.
constexpr qint64 kMinBytesCeiling = 52428800;

// Uncompressed 24-bit, 96 kHz stereo PCM: more than any format the service stores comes near.
constexpr qint64 kMaxBytesPerSecond = 576000;
// Tags and a cover picture besides the audio.
constexpr qint64 kMaxBytesMargin = 8 * 1024 * 1024;
// Also the bound of a track without a duration.
constexpr qint64 kMaxBytesCeiling = qint64(1024) * 1024 * 1024;
// Downloads leave this much of the disk free, for the log, the settings and other programs.
constexpr qint64 kKeepFreeBytes = 32 * 1024 * 1024;

// The meta files keep presigned URLs: the folder and its files are the user's alone.
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kPrivateFolder = kPrivateFile | QFile::ExeOwner;

constexpr int kMaxRedirects = 8;
// Well within the time the player gives a new source.
constexpr auto kStreamResolveDeadline = 20s;
constexpr qint64 kReadBufferBytes = 1 << 20;
const QByteArray kUserAgent = "Orvanta/1.0";

// A regular file, not a link to one: the cache's own files are never links.
bool isRegularFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// Replaces the file in one step: the bytes go to a private temporary file beside it, are flushed
// to the disk, and the temporary file is renamed over the old one. A crash or power cut leaves
// either the old content or the new one. Anything but a regular file in its place goes first:
// QSaveFile would write through a link to its target.
void writeFileAtomically(const QString &path, const QByteArray &bytes) {
    if (!isRegularFile(path)) {
        QFile::remove(path);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(QFileInfo(path).fileName(), file.errorString())
                                     .toStdString());
    }
}

// The result is dropped on purpose: callers use it for files that may not exist, and a missing
// file is already the wanted state.
void removeQuietly(const QString &path) {
    QFile::remove(path);
}

// The content of one of the cache's small files: none unless it is a regular file of at most
// TrackDiskCache::kMaxJsonFileBytes. It is opened without waiting and without following a link, since a FIFO
// in its place would block the open until a writer came, and a link would read outside the folder.
std::optional<QByteArray> readSmallRegularFile(const QString &path) {
    QFile file;
#ifdef Q_OS_UNIX
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
#else
    file.setFileName(path);
    if (!isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
#endif
    QByteArray bytes = file.read(TrackDiskCache::kMaxJsonFileBytes + 1);
    if (bytes.size() > TrackDiskCache::kMaxJsonFileBytes) {
        return std::nullopt;
    }
    return bytes;
}

QString formatHeaders(const QList<QPair<QByteArray, QByteArray>> &headers) {
    QStringList parts;
    for (const auto &[name, value] : headers) {
        parts << QString::fromLatin1(name.toLower()) + QStringLiteral(": ") + QString::fromLatin1(value);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString withoutQuery(const QString &url) {
    return url.section(QLatin1Char('?'), 0, 0);
}

// Made outside the coroutine: GCC 12 destroys a braced temporary inside a coroutine's
// expressions twice.
ApiException httpStatusError(int status, const QUrl &address,
                             const QList<QPair<QByteArray, QByteArray>> &headers) {
    return ApiException(ApiException::Kind::BadResponse, QStringLiteral("HTTP %1").arg(status), "GET",
                        address, ApiResponse{status, headers});
}

bool isRedirect(int status) {
    return status >= 300 && status <= 399;
}

// Why `bytes` more would not fit on the disk of `folder`; none when they would, or when the disk
// does not say (the writes tell then).
std::optional<QString> noRoomFor(const QString &folder, qint64 bytes) {
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (available < 0 || bytes <= available - kKeepFreeBytes) {
        return std::nullopt;
    }
    return QStringLiteral("no room on the disk for %1 bytes: %2 free").arg(bytes).arg(available);
}

// How a download ended, as the reply's handlers saw it.
struct DownloadOutcome {
    std::optional<int> finalStatus; // of the answer after redirects
    std::optional<ApiException::Kind> expired;
    // The body is longer than the track may be.
    std::optional<QString> oversized;
    QString writeError;
    qint64 written = 0;
};

// The download's deadlines: to connect, to the first answer, and for the whole body. The first
// one that passes aborts the reply and is remembered in the outcome.
class DownloadDeadlines {
public:
    // The timers keep references to the reply and the outcome, so both must outlive this object.
    // The caller gets that by declaring it after them.
    DownloadDeadlines(QNetworkReply &reply, DownloadOutcome &outcome, const DownloadTimeouts &timeouts)
        : _bodyTimeout(timeouts.body) {
        // The kind is stored before abort(), because abort() finishes the reply with an error of
        // its own and the stored kind is what later tells a timeout from other failures.
        const auto expireWith = [&reply, &outcome](ApiException::Kind kind) {
            outcome.expired = kind;
            reply.abort();
        };
        for (auto [timer, kind] : {std::pair(&_connect, ApiException::Kind::ConnectionTimeout),
                                   std::pair(&_response, ApiException::Kind::ReceiveTimeout),
                                   std::pair(&_body, ApiException::Kind::ReceiveTimeout)}) {
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [expireWith, kind = kind] { expireWith(kind); });
        }
        // The response timer starts together with the connect timer, so its limit includes the
        // time to connect. The body timer waits for bodyStarted().
        _connect.start(timeouts.connect);
        _response.start(timeouts.response);
    }

    void connected() { _connect.stop(); }
    void answered() { _response.stop(); }
    void bodyStarted() { _body.start(_bodyTimeout); }
    // Needed once the wait is over: a timer firing later would mark a finished download as
    // expired.
    void stop() {
        _connect.stop();
        _response.stop();
        _body.stop();
    }

private:
    std::chrono::milliseconds _bodyTimeout;
    QTimer _connect;
    QTimer _response;
    QTimer _body;
};

// Whether the answer announces more than fits on the disk of `folder`, or more than the track may
// take; the outcome says which.
bool refusedForItsLength(const QNetworkReply &reply, DownloadOutcome &outcome, const QString &folder,
                         qint64 maxBytes) {
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid()) {
        return false;
    }
    const qint64 length = announced.toLongLong();
    if (std::optional<QString> noRoom = noRoomFor(folder, length)) {
        outcome.writeError = *noRoom;
        return true;
    }
    if (length > maxBytes) {
        outcome.oversized =
            QStringLiteral(
                "The download announced %1 bytes, more than the %2 a track of its length may take.")
                .arg(length)
                .arg(maxBytes);
        return true;
    }
    return false;
}

QNetworkRequest presignedDownloadRequest(const QUrl &address) {
    QNetworkRequest request(address);
    // Follows redirects from http to https or within the same scheme, but refuses one from https
    // down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setRawHeader("User-Agent", kUserAgent);
    // Qt asks for gzip unless told otherwise; the body must arrive exactly as stored.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// A reply that failed on its way: no answer, a refused redirect, a bad certificate. Qt names
// the address in some of its messages; the presigned query is kept out of them.
ApiException transportError(const QNetworkReply &reply, const QUrl &address) {
    QString message = reply.errorString();
    message.replace(reply.url().toString(), withoutQuery(reply.url().toString()));
    message.replace(address.toString(), withoutQuery(address.toString()));
    const auto kind = reply.error() == QNetworkReply::SslHandshakeFailedError
                          ? ApiException::Kind::BadCertificate
                          : ApiException::Kind::ConnectionError;
    return ApiException(kind, message, "GET", address);
}

[[noreturn]] void throwStreamResolveFailed(const QNetworkReply &reply, const QUrl &address, bool expired) {
    if (expired) {
        throw ApiException(ApiException::Kind::ReceiveTimeout,
                           QStringLiteral("The stream did not answer in time."), "GET", address);
    }
    throw transportError(reply, address);
}

void throwIfDownloadFailed(const DownloadOutcome &outcome, const QNetworkReply &reply, const QUrl &address,
                           const QString &file) {
    if (outcome.oversized) {
        throw ApiException(ApiException::Kind::BadResponse, *outcome.oversized, "GET", address);
    }
    if (outcome.expired) {
        throw ApiException(*outcome.expired, QStringLiteral("The download timed out."), "GET", address);
    }
    if (!outcome.writeError.isEmpty()) {
        throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                     .arg(QFileInfo(file).fileName(), outcome.writeError)
                                     .toStdString());
    }
    if (outcome.finalStatus && (*outcome.finalStatus < 200 || *outcome.finalStatus > 299)) {
        throw httpStatusError(*outcome.finalStatus, address, reply.rawHeaderPairs());
    }
    if (reply.error() != QNetworkReply::NoError || !outcome.finalStatus) {
        throw transportError(reply, address);
    }
    // Qt ends a body that the connection cut short of its announced length without an error.
    // Only fewer bytes than announced tell: after a followed redirect the header may still be the
    // redirect's own (an empty body's 0).
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > outcome.written) {
        throw ApiException(ApiException::Kind::ConnectionError,
                           QStringLiteral("The download ended after %1 of %2 bytes.")
                               .arg(outcome.written)
                               .arg(announced.toLongLong()),
                           "GET", address);
    }
}

} // namespace

// The base class is built first, so the message is composed from source before the member
// initializer moves it away.
AudioUrlFormatError::AudioUrlFormatError(const QString &message, QString source)
    : std::runtime_error((message + QStringLiteral(": ") + withoutQuery(source)).toStdString())
    , _source(std::move(source)) {}

MediaUrlPolicy MediaUrlPolicy::forApi(const HttpClient *api) {
    return MediaUrlPolicy{api && QUrl(api->baseUrl()).scheme() == QLatin1String("http")};
}

QUrl MediaUrlPolicy::checked(const QString &url) const {
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme().isEmpty()) {
        throw AudioUrlFormatError(QStringLiteral("Invalid audio URL"), url);
    }
    // QUrl gives the scheme in lower case.
    if (address.scheme() != QLatin1String("https") &&
        !(httpAllowed && address.scheme() == QLatin1String("http"))) {
        throw AudioUrlFormatError(httpAllowed ? QStringLiteral("Audio URL refused, not https or http")
                                              : QStringLiteral("Audio URL refused, not https"),
                                  url);
    }
    if (address.host().isEmpty()) {
        throw AudioUrlFormatError(QStringLiteral("Invalid audio URL"), url);
    }
    return address;
}

QCoro::Task<QUrl> resolveStreamAddress(QUrl address) {
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(presignedDownloadRequest(address)));
    std::optional<QUrl> end;
    // The first answer that is not a redirect ends the walk; its body is the player's to fetch.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || (isRedirect(status.toInt()) && reply->hasRawHeader("Location"))) {
            return;
        }
        end = reply->url();
        reply->abort();
    });
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
        expired = true;
        reply->abort();
    });
    deadline.start(kStreamResolveDeadline);
    co_await qCoro(reply.get()).waitForFinished();
    reply->disconnect();
    if (end) {
        co_return *end;
    }
    throwStreamResolveFailed(*reply, address, expired);
}

// One running download, shared by every prefetch of the same track.
struct TrackDiskCache::Download : QObject {
    Q_OBJECT
public:
    // Set before ended() is emitted. A prefetch must test it before waiting, since the signal is
    // not repeated.
    bool isOver = false;
    // Holds only what escapes _download; failures that _download logs and handles itself leave it
    // empty.
    std::exception_ptr error;
signals:
    void ended();
};

TrackDiskCache::TrackDiskCache(DownloadTimeouts timeouts, QObject *parent)
    : QObject(parent)
    , _timeouts(timeouts) {}

TrackDiskCache::~TrackDiskCache() = default;

// ---- folder and files ----

const QString &TrackDiskCache::_dir() const {
    // A use before _initialize is a programming error, hence a logic_error instead of a path
    // relative to nowhere.
    if (!_folder) {
        throw std::logic_error("TrackDiskCache.ensureInitialized() first");
    }
    return *_folder;
}

QString TrackDiskCache::_pathOf(const QString &fileName) const {
    return _dir() + QLatin1Char('/') + fileName;
}

QString TrackDiskCache::_orderFile() const {
    return _pathOf(kOrderFileName);
}

QString TrackDiskCache::_metaFile(qint64 id) const {
    return _pathOf(QString::number(id) + QStringLiteral(".json"));
}

QString TrackDiskCache::_partFile(qint64 id) const {
    return _pathOf(QString::number(id) + QStringLiteral(".part"));
}

QCoro::Task<void> TrackDiskCache::ensureInitialized() {
    // A QCoro task starts running at the call, so the folder is ready when this returns, even
    // before the task is awaited. A failure is stored in the task and surfaces on co_await.
    _initialize();
    co_return;
}

void TrackDiskCache::_initialize() {
    if (_folder) {
        return;
    }
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (support.isEmpty()) {
        throw std::runtime_error("no application support directory");
    }
    const QString folder = QDir(support).filePath(kFolderName);
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(QStringLiteral("cannot create %1").arg(folder).toStdString());
    }
    // Also a folder made before the cache kept to this: no one else reads the presigned URLs.
    QFile::setPermissions(folder, kPrivateFolder);
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (file.permissions() != kPrivateFile) {
            QFile::setPermissions(file.filePath(), kPrivateFile);
        }
    }
    _folder = folder;
    _reconcileOrder();
}

// ---- static rules ----

QString TrackDiskCache::cacheFileSuffixFromUrl(const QString &url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) {
        return kDefaultSuffix;
    }
    // path() carries no query but is decoded, so a "%3F" in it turns into a question mark; the cut
    // drops that and what follows. "/A.M4A" gives ".m4a" thanks to the lower-casing.
    const QString path = parsed.path().toLower().section(QLatin1Char('?'), 0, 0);
    for (const QString &suffix : kUrlSuffixes) {
        if (path.endsWith(suffix)) {
            return suffix;
        }
    }
    return kDefaultSuffix;
}

qint64 TrackDiskCache::minExpectedAudioBytes(const PlayerTrackPayload &track) {
    if (track.durationSeconds && *track.durationSeconds > 0) {
        // Clamp before multiplying: a absurd duration must not overflow.
        const qint64 seconds = std::min(*track.durationSeconds, kMinBytesCeiling);
        // 200 seconds ask for 200000 bytes, 10 seconds are raised to 32768, and 60000 seconds are
        // lowered to 52428800.
        return std::clamp(seconds * kMinBytesPerSecond, kMinBytesFloor, kMinBytesCeiling);
    }
    return kMinBytesWithoutDuration;
}

qint64 TrackDiskCache::maxAudioBytes(const PlayerTrackPayload &track) {
    if (!track.durationSeconds || *track.durationSeconds <= 0) {
        return kMaxBytesCeiling;
    }
    // Clamped before multiplying: an absurd duration must not overflow.
    const qint64 seconds = std::min(*track.durationSeconds, kMaxBytesCeiling / kMaxBytesPerSecond);
    return std::min(seconds * kMaxBytesPerSecond + kMaxBytesMargin, kMaxBytesCeiling);
}

// ---- the order file ----

QList<qint64> TrackDiskCache::_readOrder() const {
    const std::optional<QByteArray> text = readSmallRegularFile(_orderFile());
    if (!text) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    const QJsonValue ids = document.object().value(QStringLiteral("ids"));
    if (!document.isObject() || !ids.isArray()) {
        return {};
    }
    QList<qint64> order;
    for (const QJsonValue &id : ids.toArray()) {
        if (!id.isDouble()) {
            return {};
        }
        order.append(json_fields::numberAsInt(id));
    }
    return order;
}

void TrackDiskCache::_writeOrder(const QList<qint64> &ids) const {
    QJsonArray array;
    for (qint64 id : ids) {
        array.append(id);
    }
    QJsonObject object;
    object.insert(QStringLiteral("ids"), array);
    writeFileAtomically(_orderFile(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Every update of the order file is one read-modify-write without a wait in between, so on the
// one event loop two updates never interleave and none is lost.
void TrackDiskCache::_touchLru(qint64 id) {
    // Removing before prepending keeps the id unique. With 100 tracks listed, a new one makes 101
    // and the last is evicted; a track already listed leaves the count as it was. The evicted
    // files go before the new order is written, so an interruption leaves at worst an entry
    // without files, which _reconcileOrder drops at the next start.
    QList<qint64> ids = _readOrder();
    ids.removeAll(id);
    ids.prepend(id);
    _evictExcess(ids);
    _writeOrder(ids);
}

void TrackDiskCache::_removeFromOrder(qint64 id) {
    QList<qint64> ids = _readOrder();
    ids.removeAll(id);
    _writeOrder(ids);
}

// Shortens the caller's list only; the caller has to write it back.
void TrackDiskCache::_evictExcess(QList<qint64> &ids) {
    while (ids.size() > kCapacity) {
        _deleteTrackFilesOnly(ids.takeLast());
    }
}

void TrackDiskCache::_deleteTrackFilesOnly(qint64 id) {
    // The record goes first: without it the track no longer counts as complete, even if deleting
    // the rest is interrupted. The order file is left to the caller.
    removeQuietly(_metaFile(id));
    removeQuietly(_partFile(id));
    // The dot is part of the prefix so that track 12 does not match "123.mp3".
    const QString prefix = QString::number(id) + QLatin1Char('.');
    const QStringList names = QDir(_dir()).entryList(QDir::Files);
    for (const QString &name : names) {
        if (name.startsWith(prefix) && !name.endsWith(QStringLiteral(".json"))) {
            removeQuietly(_pathOf(name));
        }
    }
}

void TrackDiskCache::_reconcileOrder() {
    QList<qint64> kept;
    for (qint64 id : _readOrder()) {
        // Listed twice, a track would count twice toward the capacity, and evicting one entry
        // would leave the other naming deleted files.
        if (!kept.contains(id) && _isCompleteSync(id)) {
            kept.append(id);
        }
    }
    const QStringList names = QDir(_dir()).entryList(QDir::Files);
    for (const QString &name : names) {
        if (!name.endsWith(QStringLiteral(".json"))) {
            continue;
        }
        bool isNumber = false;
        const qint64 id = name.chopped(5).toLongLong(&isNumber);
        if (isNumber && !kept.contains(id) && isRegularFile(_metaFile(id)) && _findAudioFileSync(id)) {
            kept.append(id);
        }
    }
    _writeOrder(kept);
}

QCoro::Task<void> TrackDiskCache::purgeTrack(qint64 id) {
    _purge(id);
    co_return;
}

void TrackDiskCache::_purge(qint64 id) {
    // Does nothing when called from the lookups, which have initialized already; purgeTrack may be
    // the first call on the cache.
    _initialize();
    _deleteTrackFilesOnly(id);
    _removeFromOrder(id);
}

// ---- meta files and lookups ----

std::optional<QJsonObject> TrackDiskCache::_readMetaMap(qint64 id) const {
    const std::optional<QByteArray> text = readSmallRegularFile(_metaFile(id));
    if (!text) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

PlayerTrackPayload TrackDiskCache::_payloadFromMetaMap(qint64 id, const QJsonObject &meta) {
    const QJsonValue track = meta.value(QStringLiteral("track"));
    // Accepts two layouts: the record under "track", as _download writes it, or the whole object
    // being the record.
    PlayerTrackPayload record = PlayerTrackPayload::fromJson(track.isObject() ? track.toObject() : meta);
    // A record of another track (a copied or mixed-up file) would be played and reported as this one.
    if (record.id != id) {
        throw PayloadFormatError(
            QStringLiteral("the record of track %1 is of track %2").arg(id).arg(record.id));
    }
    return record;
}

QString TrackDiskCache::_fileSuffixFromMetaMap(qint64 id, const QJsonObject &meta) {
    // A missing or non-text value reads as empty and leads to the address of the record. A suffix
    // stored without its dot gets one: "mp3" becomes ".mp3".
    const QString stored = meta.value(QStringLiteral("file_suffix")).toString();
    if (!stored.isEmpty()) {
        return stored.startsWith(QLatin1Char('.')) ? stored : QLatin1Char('.') + stored;
    }
    try {
        return cacheFileSuffixFromUrl(_payloadFromMetaMap(id, meta).url);
    } catch (const std::exception &) {
        // A damaged record still yields a suffix, so the audio file can be located and the lookup
        // can go on to judge and purge the track.
        return kDefaultSuffix;
    }
}

std::optional<QString> TrackDiskCache::_resolveAudioFile(qint64 id, const QJsonObject &meta) const {
    const QString base = QString::number(id);
    const QString named = _pathOf(base + _fileSuffixFromMetaMap(id, meta));
    if (isRegularFile(named)) {
        return named;
    }
    const QString alternative = _pathOf(base + QStringLiteral(".audio"));
    if (isRegularFile(alternative)) {
        return alternative;
    }
    const QString prefix = base + QLatin1Char('.');
    const QStringList names = QDir(_dir()).entryList(QDir::Files | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (name.startsWith(prefix) && !name.endsWith(QStringLiteral(".json")) &&
            !name.endsWith(QStringLiteral(".part"))) {
            return _pathOf(name);
        }
    }
    return std::nullopt;
}

bool TrackDiskCache::_isComplete(qint64 id) const {
    if (!isRegularFile(_metaFile(id))) {
        return false;
    }
    const std::optional<QJsonObject> meta = _readMetaMap(id);
    if (!meta) {
        return false;
    }
    const std::optional<QString> file = _resolveAudioFile(id, *meta);
    return file && isRegularFile(*file);
}

std::optional<QString> TrackDiskCache::_findAudioFileSync(qint64 id) const {
    const QString base = QString::number(id);
    if (const std::optional<QJsonObject> meta = _readMetaMap(id)) {
        const QString named = _pathOf(base + _fileSuffixFromMetaMap(id, *meta));
        if (isRegularFile(named)) {
            return named;
        }
    }
    const QString alternative = _pathOf(base + QStringLiteral(".audio"));
    if (isRegularFile(alternative)) {
        return alternative;
    }
    for (const QString &suffix : kProbedSuffixes) {
        const QString probed = _pathOf(base + suffix);
        if (isRegularFile(probed)) {
            return probed;
        }
    }
    return std::nullopt;
}

bool TrackDiskCache::_isCompleteSync(qint64 id) const {
    return isRegularFile(_metaFile(id)) && _findAudioFileSync(id);
}

QCoro::Task<std::optional<QString>> TrackDiskCache::audioPathIfReady(qint64 id) {
    co_return _audioPathIfReady(id);
}

std::optional<QString> TrackDiskCache::_audioPathIfReady(qint64 id) {
    _initialize();
    const std::optional<QJsonObject> meta = _readMetaMap(id);
    if (!meta) {
        return std::nullopt;
    }
    const std::optional<QString> file = _resolveAudioFile(id, *meta);
    if (!file || !isRegularFile(*file)) {
        return std::nullopt;
    }
    qint64 minimum = 0;
    try {
        minimum = minExpectedAudioBytes(_payloadFromMetaMap(id, *meta));
    } catch (const std::exception &) {
        _purge(id);
        return std::nullopt;
    }
    const qint64 length = QFileInfo(*file).size();
    if (length >= minimum) {
        return file;
    }
    AppDebug::logCache(QStringLiteral("⚠️ drop undersized cache · id=%1 · len=%2 · min=%3")
                           .arg(id)
                           .arg(length)
                           .arg(minimum));
    _purge(id);
    return std::nullopt;
}

QCoro::Task<std::optional<PlayerTrackPayload>> TrackDiskCache::readPayloadIfReady(qint64 id) {
    co_return _readPayloadIfReady(id);
}

std::optional<PlayerTrackPayload> TrackDiskCache::_readPayloadIfReady(qint64 id) {
    _initialize();
    const std::optional<QJsonObject> meta = _readMetaMap(id);
    if (!meta) {
        return std::nullopt;
    }
    const std::optional<QString> file = _resolveAudioFile(id, *meta);
    if (!file || !isRegularFile(*file)) {
        return std::nullopt;
    }
    try {
        PlayerTrackPayload record = _payloadFromMetaMap(id, *meta);
        const QFileInfo info(*file);
        if (info.exists() && info.size() >= minExpectedAudioBytes(record)) {
            return record;
        }
    } catch (const std::exception &) {
    }
    _purge(id);
    return std::nullopt;
}

QCoro::Task<std::optional<PlayerTrackPayload>>
TrackDiskCache::randomCompletePayload(std::optional<QSet<qint64>> allowed, QSet<qint64> excluded,
                                      QSet<qint64> preferNot) {
    _initialize();
    QList<qint64> ids = _readOrder();
    ids.removeIf([&](qint64 id) { return excluded.contains(id) || (allowed && !allowed->contains(id)); });
    std::mt19937 generator(QRandomGenerator::system()->generate());
    std::shuffle(ids.begin(), ids.end(), generator);
    // Puts the tracks outside preferNot first and keeps the shuffled order within both groups: 4,
    // 7, 2, 9 with preferNot {4, 2} becomes 7, 9, 4, 2. The others thus serve as a fallback.
    std::stable_partition(ids.begin(), ids.end(), [&](qint64 id) { return !preferNot.contains(id); });
    // Reading may purge a broken track and rewrite the order file; the loop runs over its own
    // copy, so it simply moves on to the next candidate.
    for (qint64 id : ids) {
        // A record is only given for a complete track, so no separate completeness check is needed.
        if (std::optional<PlayerTrackPayload> record = _readPayloadIfReady(id)) {
            co_return record;
        }
    }
    co_return std::nullopt;
}

bool TrackDiskCache::isDownloading(qint64 id) const {
    // value() gives a null pointer for an unknown id. An ended download can stay in the map until
    // a waiting prefetch removes it, hence the second test.
    const std::shared_ptr<Download> download = _inFlight.value(id);
    return download && !download->isOver;
}

QCoro::Task<QList<qint64>> TrackDiskCache::missingTracks(QList<qint64> wanted) {
    _initialize();
    wanted.removeIf([this](qint64 id) { return _isComplete(id); });
    co_return wanted;
}

QCoro::Task<bool> TrackDiskCache::hasRoomBeside(QSet<qint64> kept) {
    _initialize();
    const QList<qint64> order = _readOrder();
    // The size test comes first and also protects last() from an empty list. The last entry is the
    // one _touchLru would evict.
    co_return order.size() < kCapacity || !kept.contains(order.last());
}

QCoro::Task<void> TrackDiskCache::recordPlaybackHit(qint64 id) {
    _initialize();
    // An incomplete track is ignored; listing it would let an entry without files take up
    // capacity.
    if (_isComplete(id)) {
        _touchLru(id);
    }
    co_return;
}

// ---- downloads ----

QCoro::Task<void> TrackDiskCache::prefetch(PlayerTrackPayload track, MediaUrlPolicy policy) {
    _initialize();
    const qint64 id = track.id;
    if (_isComplete(id)) {
        co_return;
    }
    std::shared_ptr<Download> download = _inFlight.value(id);
    if (!download) {
        download = std::make_shared<Download>();
        _inFlight.insert(id, download);
        _runDownload(std::move(track), policy, download);
    }
    if (!download->isOver) {
        QPointer guard(this);
        co_await qCoro(download.get(), &Download::ended);
        if (!guard) {
            co_return;
        }
    }
    if (_inFlight.value(id) == download) {
        _inFlight.remove(id);
    }
    if (download->error) {
        std::rethrow_exception(download->error);
    }
}

// Runs one download to its end and tells every waiting prefetch; nothing escapes unobserved.
QCoro::Task<void> TrackDiskCache::_runDownload(PlayerTrackPayload track, MediaUrlPolicy policy,
                                               std::shared_ptr<Download> download) {
    try {
        co_await _download(std::move(track), policy);
    } catch (...) {
        download->error = std::current_exception();
    }
    download->isOver = true;
    emit download->ended();
}

QCoro::Task<void> TrackDiskCache::_download(PlayerTrackPayload track, MediaUrlPolicy policy) {
    QPointer guard(this);
    const qint64 id = track.id;
    if (_isComplete(id)) {
        co_return;
    }
    const QString part = _partFile(id);
    removeQuietly(part);
    AppDebug::logCache(QStringLiteral("⬇️ cache download start · id=%1 · %2").arg(id).arg(track.title));

    std::optional<QString> failure;
    try {
        const QUrl address = policy.checked(track.url);
        if (const std::optional<QString> noRoom = noRoomFor(_dir(), minExpectedAudioBytes(track))) {
            throw std::runtime_error(noRoom->toStdString());
        }
        co_await _downloadPresignedToFile(address, part, _timeouts, maxAudioBytes(track));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!guard) {
        co_return;
    }
    if (failure) {
        AppDebug::logCache(QStringLiteral("❌ cache download failed · id=%1 · %2").arg(id).arg(*failure));
        removeQuietly(part);
        co_return;
    }

    const qint64 minimum = minExpectedAudioBytes(track);
    const QFileInfo partInfo(part);
    if (!partInfo.exists() || partInfo.size() < minimum) {
        AppDebug::logCache(QStringLiteral("❌ cache too small · id=%1 · len=%2 · min=%3")
                               .arg(id)
                               .arg(partInfo.exists() ? partInfo.size() : 0)
                               .arg(minimum));
        removeQuietly(part);
        co_return;
    }

    const QString suffix = cacheFileSuffixFromUrl(track.url);
    const QString target = _pathOf(QString::number(id) + suffix);
    try {
        if (QFileInfo::exists(target) && !QFile::remove(target)) {
            throw std::runtime_error("cannot replace the old audio file");
        }
        if (!QFile::rename(part, target)) {
            throw std::runtime_error("cannot rename the part file");
        }
        OrderedJsonObject meta;
        meta.insert(QStringLiteral("file_suffix"), suffix).insert(QStringLiteral("track"), track.toJson());
        writeFileAtomically(_metaFile(id), meta.toJson());
        const qint64 size = QFileInfo(target).size();
        AppDebug::logCache(QStringLiteral("✅ cache download done · id=%1 · %2 KB · %3")
                               .arg(id)
                               .arg(QString::number(static_cast<double>(size) / 1024.0, 'f', 1), suffix));
    } catch (const std::exception &error) {
        AppDebug::logCache(QStringLiteral("❌ cache finalize failed · id=%1 · %2").arg(id).arg(error.what()));
        removeQuietly(part);
        removeQuietly(target);
        co_return;
    }
    _touchLru(id);
}

QCoro::Task<void> TrackDiskCache::_downloadPresignedToFile(QUrl address, QString file,
                                                           DownloadTimeouts timeouts, qint64 maxBytes) {
    // A client of its own: no API base, no token, no API headers.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(presignedDownloadRequest(address)));
    reply->setReadBufferSize(kReadBufferBytes);

    QFile output(file);
    DownloadOutcome outcome;

    DownloadDeadlines deadlines(*reply, outcome, timeouts);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, [&] { deadlines.connected(); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        deadlines.connected();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || outcome.finalStatus) {
            return;
        }
        const int code = status.toInt();
        if (isRedirect(code) && reply->hasRawHeader("Location")) {
            return; // followed, or refused with an error of its own
        }
        outcome.finalStatus = code;
        deadlines.answered();
        if (code < 200 || code > 299) {
            AppDebug::logCache(QStringLiteral("❌ HTTP %1 · %2 · headers=%3")
                                   .arg(code)
                                   .arg(reply->url().host(), formatHeaders(reply->rawHeaderPairs())));
            return;
        }
        if (refusedForItsLength(*reply, outcome, QFileInfo(file).absolutePath(), maxBytes)) {
            reply->abort();
            return;
        }
        // New and private; never an older file or a link that something else left in its place.
        if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) {
            outcome.writeError = output.errorString();
            reply->abort();
            return;
        }
        deadlines.bodyStarted();
    });
    auto drain = [&] {
        if (!reply->isOpen()) {
            return; // aborted
        }
        const QByteArray chunk = reply->readAll();
        if (!output.isOpen() || !outcome.writeError.isEmpty()) {
            return; // an answer that is not the audio, or a failed file: discarded
        }
        if (outcome.written + chunk.size() > maxBytes) {
            outcome.oversized =
                QStringLiteral(
                    "The download passed the %1 bytes a track of its length may take (%2 written).")
                    .arg(maxBytes)
                    .arg(outcome.written);
            reply->abort();
            return;
        }
        if (output.write(chunk) != chunk.size()) {
            outcome.writeError = output.errorString();
            reply->abort();
            return;
        }
        outcome.written += chunk.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, drain);

    co_await qCoro(reply.get()).waitForFinished();
    drain();
    reply->disconnect();
    deadlines.stop();
    if (output.isOpen()) {
        output.close();
        if (outcome.writeError.isEmpty() && output.error() != QFileDevice::NoError) {
            outcome.writeError = output.errorString();
        }
    }

    throwIfDownloadFailed(outcome, *reply, address, file);
}

#include "track_disk_cache_io.moc"
