/*
 * Implements the PlayerRepository interface over a single ApiClient, so that callers can depend on
 * the interface alone. The class holds nothing but the client pointer: results are not cached, and
 * calls made at the same time are not put in order here.
 */
#pragma once

#include "domain/repositories/player_repository.h"

class ApiClient;

// Forwards every call unchanged to the ApiClient.
class PlayerRepositoryImpl final : public PlayerRepository {
public:
    // The client is not owned and is used without a null test, so it must be valid and outlive
    // this object.
    explicit PlayerRepositoryImpl(ApiClient *api)
        : _api(api) {}

    QCoro::Task<InitResponse> init() override;
    QCoro::Task<void> selectPlaylist(std::optional<qint64> playlistId) override;
    QCoro::Task<NextTrackResponse> nextTrack() override;
    QCoro::Task<NextTrackResponse> trackPlayback(qint64 trackId) override;
    QCoro::Task<PlayStartedResponse> playStarted(qint64 trackId) override;
    QCoro::Task<void> heartbeat(QString status, qint64 trackId) override;
    QCoro::Task<PlayerSyncResult> playerSync(PlayerSyncState state) override;
    QCoro::Task<QList<QJsonObject>> fetchPendingRemoteCommands() override;
    QCoro::Task<void> ackRemoteCommands(QList<qint64> ids) override;
    // A default argument follows the static type of the call: through a PlayerRepository pointer
    // the base declaration's default applies, so the two must be kept equal.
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
    // The form replaces nothing locally; the caller gets the resulting playlist from the returned
    // payload.
    QCoro::Task<PlaylistPayload> controllerUpdatePlaylist(qint64 playlistId, PlaylistForm form) override;
    QCoro::Task<void> controllerDeletePlaylist(qint64 playlistId) override;
    QCoro::Task<QList<LocationUserAccount>> fetchControllerLocationUsers() override;
    QCoro::Task<void> controllerUpdateMyPassword(QString password) override;
    QCoro::Task<void> controllerUpdateMemberPassword(qint64 userId, QString password) override;

    // The one method that returns at once instead of giving a task.
    HttpClient *broadcastHttp() const override;

private:
    ApiClient *_api;
};
