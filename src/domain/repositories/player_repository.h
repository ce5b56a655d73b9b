/*
 * Gives the player and the controller one abstract route to the server, so that calling code
 * depends on no transport details. Apart from the HTTP client getter, the calls return QCoro
 * tasks: the result or the exception reaches the caller when it awaits the task, and a task
 * dropped without being awaited loses its failure. Arguments are passed by value because a
 * coroutine can resume after the caller's own variables are gone; an override should keep it that
 * way.
 */
#pragma once

#include "domain/entities/init_response.h"
#include "domain/entities/player_sync_state.h"
#include "domain/entities/player_track_payload.h"
#include "domain/entities/playlist_form.h"
#include "domain/entities/playlist_payload.h"

#include <QJsonObject>
#include <QList>

#include <optional>

#include <qcoro/qcorotask.h>

class HttpClient;

// Every server call of the player and the controller except sign-in, sign-out and feedback.
// Failures are ApiException; answers of the wrong shape are PayloadFormatError.
class PlayerRepository {
public:
    virtual ~PlayerRepository() = default;

    virtual QCoro::Task<InitResponse> init() = 0;
    virtual QCoro::Task<void> selectPlaylist(std::optional<qint64> playlistId) = 0;
    virtual QCoro::Task<NextTrackResponse> nextTrack() = 0;
    virtual QCoro::Task<NextTrackResponse> trackPlayback(qint64 trackId) = 0;
    virtual QCoro::Task<PlayStartedResponse> playStarted(qint64 trackId) = 0;
    virtual QCoro::Task<void> heartbeat(QString status, qint64 trackId) = 0;
    virtual QCoro::Task<PlayerSyncResult> playerSync(PlayerSyncState state) = 0;
    // The commands stay raw JSON; remoteCommandId reads the id that ackRemoteCommands needs, and a
    // command without a numeric id has nothing to pass on.
    virtual QCoro::Task<QList<QJsonObject>> fetchPendingRemoteCommands() = 0;
    virtual QCoro::Task<void> ackRemoteCommands(QList<qint64> ids) = 0;
    // The default payload is picked by the static type of the call, so an override that declares
    // another default would not change calls made through this interface.
    virtual QCoro::Task<void> postRemoteCommand(QString type, QJsonObject payload = {}) = 0;
    // An empty optional is an answer without a state; a failed request throws instead.
    virtual QCoro::Task<std::optional<QJsonObject>> fetchRemoteState() = 0;
    virtual QCoro::Task<PlaylistPayload> fetchPlaylistTracks(qint64 playlistId) = 0;
    virtual QCoro::Task<PlaylistPayload> fetchAutoplayTracksCatalog() = 0;
    virtual QCoro::Task<void> reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds) = 0;
    virtual QCoro::Task<void> disablePlaylistTrack(qint64 playlistId, qint64 trackId) = 0;
    virtual QCoro::Task<void> enablePlaylistTrack(qint64 playlistId, qint64 trackId) = 0;
    virtual QCoro::Task<void> setTrackFavorite(qint64 trackId, bool isFavorite) = 0;
    virtual QCoro::Task<void> controllerAttachTrack(qint64 playlistId, qint64 trackId) = 0;
    virtual QCoro::Task<void> controllerDetachTrack(qint64 playlistId, qint64 trackId) = 0;
    virtual QCoro::Task<QList<PlaylistTrackSummary>> controllerSearchTracks(qint64 playlistId,
                                                                            QString query) = 0;
    virtual QCoro::Task<PlaylistPayload> controllerCreatePlaylist(PlaylistForm form) = 0;
    virtual QCoro::Task<PlaylistPayload> controllerUpdatePlaylist(qint64 playlistId, PlaylistForm form) = 0;
    virtual QCoro::Task<void> controllerDeletePlaylist(qint64 playlistId) = 0;
    virtual QCoro::Task<QList<LocationUserAccount>> fetchControllerLocationUsers() = 0;
    virtual QCoro::Task<void> controllerUpdateMyPassword(QString password) = 0;
    virtual QCoro::Task<void> controllerUpdateMemberPassword(qint64 userId, QString password) = 0;

    // The API's configured HTTP client, for the realtime channel's authorization requests.
    virtual HttpClient *broadcastHttp() const = 0;
};
