#pragma once

#include "core/api_exception.h"
#include "domain/repositories/player_repository.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>

// A scripted PlayerRepository for the playback engine and the two role screens: it answers their calls
// from what the test has set, records every call ("nextTrack", "selectPlaylist:12", "heartbeat:playing:5",
// ...), can fail a call with a given error and can hold a call until the test releases it.
class FakePlayerRepository final : public QObject, public PlayerRepository {
    Q_OBJECT
public:
    InitResponse initResponse;
    // Answers of nextTrack, taken from the front; when none is left, nextTrack fails with a 404.
    QList<PlayerTrackPayload> nextTracks;
    // Answers of trackPlayback; an unknown id fails with a 404.
    QHash<qint64, PlayerTrackPayload> tracksById;
    // The next track named by the answer to playStarted (none by default).
    std::function<std::optional<PlayerTrackPayload>(qint64 startedId)> nextAfterStart;
    // Failures by call name ("nextTrack", "playStarted", "init", ...).
    std::map<QString, ApiException> failures;
    // Every call fails as if the server could not be reached.
    bool offline = false;
    // Calls by these names take this long to answer, each counted from its own start (a slow link).
    QHash<QString, std::chrono::milliseconds> latency;

    // The player screen's calls. Every sync state sent, in order.
    QList<PlayerSyncState> syncs;
    // The server's queue of commands; an acknowledgement removes them unless `keepAcknowledged`
    // (as when the acknowledgement did not reach the server).
    QList<QJsonObject> pendingCommands;
    bool keepAcknowledged = false;
    // Every acknowledgement, in order.
    QList<QList<qint64>> acks;
    // The controller's calls. The venue's remote state as fetchRemoteState answers it.
    std::optional<QJsonObject> remoteState;
    // Answers of fetchPlaylistTracks; an unknown id fails with a 404.
    QHash<qint64, PlaylistPayload> playlistsById;
    PlaylistPayload autoplayCatalog;
    // Every remote command posted, in order: {"type", "payload"}.
    QList<QJsonObject> postedCommands;
    // Playlist management: every order sent, the forms of creates and updates, the id the next
    // created playlist gets, the answer to a track search, the venue's logins, and every
    // password set ({user id or -1 for the signed-in user, password}).
    QList<QList<qint64>> reorders;
    QList<PlaylistForm> sentForms;
    qint64 nextPlaylistId = 100;
    std::function<QList<PlaylistTrackSummary>(const QString &query)> searchAnswer;
    QList<LocationUserAccount> locationUsers;
    QList<QPair<qint64, QString>> passwords;

    // What broadcastHttp() hands to the realtime channel.
    HttpClient *http = nullptr;

    QStringList calls;
    int countOf(const QString &prefix) const;

    // Calls by these names, or exactly these calls ("playStarted:4"), wait until release() of
    // the same text once it is no longer held.
    QSet<QString> held;
    void release(const QString &name);

    static ApiException connectionError(const QString &path = QStringLiteral("/api/player/next-track"));
    static ApiException httpError(int status, const QString &path = QStringLiteral("/api/player/next-track"));

    QCoro::Task<InitResponse> init() override;
    QCoro::Task<void> selectPlaylist(std::optional<qint64> playlistId) override;
    QCoro::Task<NextTrackResponse> nextTrack() override;
    QCoro::Task<NextTrackResponse> trackPlayback(qint64 trackId) override;
    QCoro::Task<PlayStartedResponse> playStarted(qint64 trackId) override;
    QCoro::Task<void> heartbeat(QString status, qint64 trackId) override;
    QCoro::Task<PlayerSyncResult> playerSync(PlayerSyncState state) override;
    QCoro::Task<QList<QJsonObject>> fetchPendingRemoteCommands() override;
    QCoro::Task<void> ackRemoteCommands(QList<qint64> ids) override;
    QCoro::Task<void> postRemoteCommand(QString type, QJsonObject payload = {}) override;
    QCoro::Task<std::optional<QJsonObject>> fetchRemoteState() override;
    QCoro::Task<PlaylistPayload> fetchPlaylistTracks(qint64 playlistId) override;
    QCoro::Task<PlaylistPayload> fetchAutoplayTracksCatalog() override;

    QCoro::Task<void> reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds) override;
    QCoro::Task<void> disablePlaylistTrack(qint64 playlistId, qint64 trackId) override;
    QCoro::Task<void> enablePlaylistTrack(qint64 playlistId, qint64 trackId) override;
    QCoro::Task<void> setTrackFavorite(qint64 trackId, bool isFavorite) override;
    QCoro::Task<void> controllerAttachTrack(qint64 playlistId, qint64 trackId) override;
    QCoro::Task<void> controllerDetachTrack(qint64 playlistId, qint64 trackId) override;
    QCoro::Task<QList<PlaylistTrackSummary>> controllerSearchTracks(qint64 playlistId,
                                                                    QString query) override;
    QCoro::Task<PlaylistPayload> controllerCreatePlaylist(PlaylistForm form) override;
    QCoro::Task<PlaylistPayload> controllerUpdatePlaylist(qint64 playlistId, PlaylistForm form) override;
    QCoro::Task<void> controllerDeletePlaylist(qint64 playlistId) override;
    QCoro::Task<QList<LocationUserAccount>> fetchControllerLocationUsers() override;
    QCoro::Task<void> controllerUpdateMyPassword(QString password) override;
    QCoro::Task<void> controllerUpdateMemberPassword(qint64 userId, QString password) override;
    HttpClient *broadcastHttp() const override { return http; }

signals:
    void released(const QString &name);

private:
    // Records the call, waits while it is held, and fails it when the script says so.
    QCoro::Task<void> enter(QString name, QString call);
};
