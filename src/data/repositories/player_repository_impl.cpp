/*
 * Passes each repository call on to the ApiClient member of the same name, and broadcastHttp to
 * its HTTP client. The methods are plain functions rather than coroutines: they return the
 * client's task itself, so its result or exception reaches the caller's co_await directly.
 * Strings, lists and structs taken by value are moved along, and no argument is checked on the
 * way.
 */
#include "player_repository_impl.h"

#include "data/api_client.h"

QCoro::Task<InitResponse> PlayerRepositoryImpl::init() {
    return _api->init();
}

// An absent id is handed on as it is, not turned into an error or a default.
QCoro::Task<void> PlayerRepositoryImpl::selectPlaylist(std::optional<qint64> playlistId) {
    return _api->selectPlaylist(playlistId);
}

QCoro::Task<NextTrackResponse> PlayerRepositoryImpl::nextTrack() {
    return _api->nextTrack();
}

QCoro::Task<NextTrackResponse> PlayerRepositoryImpl::trackPlayback(qint64 trackId) {
    return _api->trackPlayback(trackId);
}

QCoro::Task<PlayStartedResponse> PlayerRepositoryImpl::playStarted(qint64 trackId) {
    return _api->playStarted(trackId);
}

QCoro::Task<void> PlayerRepositoryImpl::heartbeat(QString status, qint64 trackId) {
    return _api->heartbeat(std::move(status), trackId);
}

QCoro::Task<PlayerSyncResult> PlayerRepositoryImpl::playerSync(PlayerSyncState state) {
    return _api->playerSync(std::move(state));
}

QCoro::Task<QList<QJsonObject>> PlayerRepositoryImpl::fetchPendingRemoteCommands() {
    return _api->fetchPendingRemoteCommands();
}

// An empty list is forwarded like any other; there is no early return.
QCoro::Task<void> PlayerRepositoryImpl::ackRemoteCommands(QList<qint64> ids) {
    return _api->ackRemoteCommands(std::move(ids));
}

QCoro::Task<void> PlayerRepositoryImpl::postRemoteCommand(QString type, QJsonObject payload) {
    return _api->postRemoteCommand(std::move(type), std::move(payload));
}

// An empty optional and an empty object stay distinct for the caller.
QCoro::Task<std::optional<QJsonObject>> PlayerRepositoryImpl::fetchRemoteState() {
    return _api->fetchRemoteState();
}

QCoro::Task<PlaylistPayload> PlayerRepositoryImpl::fetchPlaylistTracks(qint64 playlistId) {
    return _api->fetchPlaylistTracks(playlistId);
}

QCoro::Task<PlaylistPayload> PlayerRepositoryImpl::fetchAutoplayTracksCatalog() {
    return _api->fetchAutoplayTracksCatalog();
}

// The ids go on in the order given, with no test for duplicates or absent tracks.
QCoro::Task<void> PlayerRepositoryImpl::reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds) {
    return _api->reorderPlaylistTracks(playlistId, std::move(trackIds));
}

QCoro::Task<void> PlayerRepositoryImpl::disablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    return _api->disablePlaylistTrack(playlistId, trackId);
}

QCoro::Task<void> PlayerRepositoryImpl::enablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    return _api->enablePlaylistTrack(playlistId, trackId);
}

// Both directions share this call, unlike the separate enable and disable methods for playlist
// tracks.
QCoro::Task<void> PlayerRepositoryImpl::setTrackFavorite(qint64 trackId, bool isFavorite) {
    return _api->setTrackFavorite(trackId, isFavorite);
}

QCoro::Task<void> PlayerRepositoryImpl::controllerAttachTrack(qint64 playlistId, qint64 trackId) {
    return _api->controllerAttachTrack(playlistId, trackId);
}

QCoro::Task<void> PlayerRepositoryImpl::controllerDetachTrack(qint64 playlistId, qint64 trackId) {
    return _api->controllerDetachTrack(playlistId, trackId);
}

// An empty query is still forwarded, so a caller that wants no search must not call this.
QCoro::Task<QList<PlaylistTrackSummary>> PlayerRepositoryImpl::controllerSearchTracks(qint64 playlistId,
                                                                                      QString query) {
    return _api->controllerSearchTracks(playlistId, std::move(query));
}

QCoro::Task<PlaylistPayload> PlayerRepositoryImpl::controllerCreatePlaylist(PlaylistForm form) {
    return _api->controllerCreatePlaylist(std::move(form));
}

QCoro::Task<PlaylistPayload> PlayerRepositoryImpl::controllerUpdatePlaylist(qint64 playlistId,
                                                                            PlaylistForm form) {
    return _api->controllerUpdatePlaylist(playlistId, std::move(form));
}

QCoro::Task<void> PlayerRepositoryImpl::controllerDeletePlaylist(qint64 playlistId) {
    return _api->controllerDeletePlaylist(playlistId);
}

QCoro::Task<QList<LocationUserAccount>> PlayerRepositoryImpl::fetchControllerLocationUsers() {
    return _api->fetchControllerLocationUsers();
}

QCoro::Task<void> PlayerRepositoryImpl::controllerUpdateMyPassword(QString password) {
    return _api->controllerUpdateMyPassword(std::move(password));
}

// Names the member by id, whereas controllerUpdateMyPassword passes a password alone.
QCoro::Task<void> PlayerRepositoryImpl::controllerUpdateMemberPassword(qint64 userId, QString password) {
    return _api->controllerUpdateMemberPassword(userId, std::move(password));
}

// Gives out the ApiClient's own HttpClient pointer, the type a ReverbPrivateChannel needs for its
// authorization request. It is fetched anew on each call and not kept here.
HttpClient *PlayerRepositoryImpl::broadcastHttp() const {
    return _api->http();
}
