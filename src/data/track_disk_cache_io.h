#pragma once

#include "domain/entities/player_track_payload.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class HttpClient;

// An audio address that cannot be used: it does not parse, has no scheme or no host, or its
// scheme is not one media may come over. The text names the address without its query, which
// may hold a presigned signature.
class AudioUrlFormatError : public std::runtime_error {
public:
    AudioUrlFormatError(const QString &message, QString source);
    // The address as it was given.
    const QString &source() const { return _source; }

private:
    QString _source;
};

// Where media, streamed or downloaded, may come from: https from a named host, or http as well
// when the API itself is served over http.
struct MediaUrlPolicy {
    bool httpAllowed = false;

    // The policy for the media of the API that `api` reaches; https only without one.
    static MediaUrlPolicy forApi(const HttpClient *api);
    // The address parsed, when media may come from it; fails with AudioUrlFormatError otherwise.
    QUrl checked(const QString &url) const;
};

// The address a stream of `address` ends at, its redirects followed as a download follows them:
// never from https to http, nor to another scheme, at most eight. The audio engine follows
// redirects of its own without these checks, so it is handed the end. Fails with ApiException
// when a redirect is refused, or no answer comes within 20 s.
QCoro::Task<QUrl> resolveStreamAddress(QUrl address);

// Upper bounds of one download: to connect, to the first answer, and for the whole body.
struct DownloadTimeouts {
    std::chrono::milliseconds connect = std::chrono::seconds(45);
    std::chrono::milliseconds response = std::chrono::seconds(1500);
    std::chrono::milliseconds body = std::chrono::seconds(1500);
};

// Complete copies of played and prefetched tracks in the folder "orvanta_track_cache" of the
// application support directory, so a track can start without the network and the player can
// keep playing when the server cannot be reached. Per track N: N.json (the track record), the
// audio file N + suffix, and N.part while it downloads; "lru_order.json" lists the complete
// tracks, most recently used first, at most kCapacity of them.
//
// Files are small and read and written on the event loop; the order file and the meta files
// are replaced atomically, so a crash or power cut never leaves a half-written one. The folder
// and its files are the user's alone; links and special files in it are never followed.
class TrackDiskCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 100;
    // The order file lists at most kCapacity ids and a meta file holds one track record: a file
    // of theirs above this size is damaged, or not the cache's, and is not read.
    static constexpr qint64 kMaxJsonFileBytes = 256 * 1024;

    explicit TrackDiskCache(DownloadTimeouts timeouts = {}, QObject *parent = nullptr);
    ~TrackDiskCache() override;

    // Finds or creates the folder and repairs the order from its contents; later calls do nothing.
    QCoro::Task<void> ensureInitialized();

    // The path of the track's complete audio file; an undersized one is purged.
    QCoro::Task<std::optional<QString>> audioPathIfReady(qint64 id);
    // The stored record of a complete track; a track whose record or size is wrong is purged.
    QCoro::Task<std::optional<PlayerTrackPayload>> readPayloadIfReady(qint64 id);
    // A complete track chosen at random among those in `allowed` (any when none), except those
    // `excluded`; one not in `preferNot` when there is such a track.
    QCoro::Task<std::optional<PlayerTrackPayload>> randomCompletePayload(std::optional<QSet<qint64>> allowed,
                                                                         QSet<qint64> excluded,
                                                                         QSet<qint64> preferNot = {});
    // The track's download runs now.
    bool isDownloading(qint64 id) const;
    // Those of `wanted` that are not complete in the cache, in their order.
    QCoro::Task<QList<qint64>> missingTracks(QList<qint64> wanted);
    // Whether one more complete track would leave every track of `kept` in the cache: the cache
    // is not full, or the track it would evict is not one of them.
    QCoro::Task<bool> hasRoomBeside(QSet<qint64> kept);
    // Moves a complete track to the front of the order.
    QCoro::Task<void> recordPlaybackHit(qint64 id);
    // Removes the track's files and its place in the order.
    QCoro::Task<void> purgeTrack(qint64 id);
    // Completes when the track is complete in the cache or its download has ended. Two calls for
    // the same track share one download.
    QCoro::Task<void> prefetch(PlayerTrackPayload track, MediaUrlPolicy policy);

    static QString cacheFileSuffixFromUrl(const QString &url);
    static qint64 minExpectedAudioBytes(const PlayerTrackPayload &track);
    // The most a download of the track may write: its duration at a bitrate no stored format
    // reaches, plus room for tags and a picture, within an absolute ceiling.
    static qint64 maxAudioBytes(const PlayerTrackPayload &track);

    // The folder, or an empty text before ensureInitialized.
    QString directory() const { return _folder.value_or(QString()); }

private:
    struct Download;

    // The operations without a wait, behind the asynchronous interface.
    void _initialize();
    void _purge(qint64 id);
    std::optional<QString> _audioPathIfReady(qint64 id);
    std::optional<PlayerTrackPayload> _readPayloadIfReady(qint64 id);

    const QString &_dir() const;
    QString _orderFile() const;
    QString _metaFile(qint64 id) const;
    QString _partFile(qint64 id) const;
    QString _pathOf(const QString &fileName) const;

    QList<qint64> _readOrder() const;
    void _writeOrder(const QList<qint64> &ids) const;
    void _touchLru(qint64 id);
    void _evictExcess(QList<qint64> &ids);
    void _removeFromOrder(qint64 id);
    void _deleteTrackFilesOnly(qint64 id);
    void _reconcileOrder();

    std::optional<QJsonObject> _readMetaMap(qint64 id) const;
    // The stored record; fails when it is damaged or of another track.
    static PlayerTrackPayload _payloadFromMetaMap(qint64 id, const QJsonObject &meta);
    static QString _fileSuffixFromMetaMap(qint64 id, const QJsonObject &meta);
    std::optional<QString> _resolveAudioFile(qint64 id, const QJsonObject &meta) const;
    bool _isComplete(qint64 id) const;
    std::optional<QString> _findAudioFileSync(qint64 id) const;
    bool _isCompleteSync(qint64 id) const;

    QCoro::Task<void> _runDownload(PlayerTrackPayload track, MediaUrlPolicy policy,
                                   std::shared_ptr<Download> download);
    QCoro::Task<void> _download(PlayerTrackPayload track, MediaUrlPolicy policy);
    // Writes at most `maxBytes`; a longer body fails the download.
    static QCoro::Task<void> _downloadPresignedToFile(QUrl address, QString file, DownloadTimeouts timeouts,
                                                      qint64 maxBytes);

    DownloadTimeouts _timeouts;
    std::optional<QString> _folder;
    QHash<qint64, std::shared_ptr<Download>> _inFlight;
};
