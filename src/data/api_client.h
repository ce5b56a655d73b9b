#pragma once

#include "domain/entities/app_server_profile.h"
#include "domain/entities/init_response.h"
#include "domain/entities/login_app_role.h"
#include "domain/entities/login_response.h"
#include "domain/entities/player_sync_state.h"
#include "domain/entities/player_track_payload.h"
#include "domain/entities/playlist_form.h"
#include "domain/entities/playlist_payload.h"
#include "http_client.h"
#include "token_store.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The profile in use, process-wide; set only by ApiClient::setActiveServer.
std::optional<AppServerProfile> activeServer();

// The app's one gateway to the service's HTTP JSON API. Every request carries the language and
// time zone, and the bearer token when it goes to the origin that issued the token; every
// request is logged, and a 401 clears the sign-in.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the store. tokenStore() dereferences it without a check, so a null
    // pointer must not be passed.
    explicit ApiClient(std::unique_ptr<TokenStore> tokenStore = createTokenStore(),
                       QObject *parent = nullptr);
    ~ApiClient() override;

    // Run after a 401 has cleared the sign-in (not for sign-in and sign-out themselves).
    std::function<void()> onUnauthorized;

    QString localeCode() const { return _localeCode; }
    void setLocaleCode(const QString &code) { _localeCode = code; }
    QString deviceTimezone() const { return _deviceTimezone; }

    HttpClient *http() const { return _http; }
    TokenStore &tokenStore() const { return *_tokenStore; }

    // The first time, it also settles whose the stored token is: the saved server's, which the
    // sign-in saves with it, or this one's when none is saved.
    void setActiveServer(const AppServerProfile &profile);
    // Whether a request to `url` may carry the token.
    bool mayCarryToken(const QUrl &url) const;

    // The token is the active server's from now on.
    QCoro::Task<void> saveToken(QString token);
    // Forgets the token, then the stored role.
    QCoro::Task<void> clearToken();
    // Never fails.
    QCoro::Task<void> revokeTokenOnServer();

    QCoro::Task<LoginResponse> login(LoginAppRole role, QString login, QString password);
    QCoro::Task<InitResponse> init();
    // The optional lets a caller pass no playlist at all, which no number, 0 included, would
    // express.
    QCoro::Task<void> selectPlaylist(std::optional<qint64> playlistId);
    QCoro::Task<NextTrackResponse> nextTrack();
    QCoro::Task<NextTrackResponse> trackPlayback(qint64 trackId);
    QCoro::Task<PlayStartedResponse> playStarted(qint64 trackId);
    QCoro::Task<void> heartbeat(QString status, qint64 trackId);
    QCoro::Task<PlayerSyncResult> playerSync(PlayerSyncState state);
    QCoro::Task<QList<QJsonObject>> fetchPendingRemoteCommands();
    QCoro::Task<void> ackRemoteCommands(QList<qint64> ids);
    QCoro::Task<void> postRemoteCommand(QString type, QJsonObject payload = {});
    // May yield nothing, so the result has to be tested before it is dereferenced.
    QCoro::Task<std::optional<QJsonObject>> fetchRemoteState();
    QCoro::Task<PlaylistPayload> fetchPlaylistTracks(qint64 playlistId);
    QCoro::Task<PlaylistPayload> fetchAutoplayTracksCatalog();
    QCoro::Task<void> reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds);
    QCoro::Task<void> disablePlaylistTrack(qint64 playlistId, qint64 trackId);
    QCoro::Task<void> enablePlaylistTrack(qint64 playlistId, qint64 trackId);
    QCoro::Task<void> setTrackFavorite(qint64 trackId, bool isFavorite);
    QCoro::Task<void> controllerAttachTrack(qint64 playlistId, qint64 trackId);
    QCoro::Task<void> controllerDetachTrack(qint64 playlistId, qint64 trackId);
    QCoro::Task<QList<PlaylistTrackSummary>> controllerSearchTracks(qint64 playlistId, QString query);
    QCoro::Task<PlaylistPayload> controllerCreatePlaylist(PlaylistForm form);
    QCoro::Task<PlaylistPayload> controllerUpdatePlaylist(qint64 playlistId, PlaylistForm form);
    QCoro::Task<void> controllerDeletePlaylist(qint64 playlistId);
    QCoro::Task<QList<LocationUserAccount>> fetchControllerLocationUsers();
    QCoro::Task<void> controllerUpdateMyPassword(QString password);
    QCoro::Task<void> controllerUpdateMemberPassword(qint64 userId, QString password);
    QCoro::Task<QString> sendFeedback(QString email, QString message, QString name);

    // Settles `deviceTimezone` once per process.
    void ensureDeviceTimezone();

private:
    // Completes without a value, so the caller learns only that the call ended or that it threw.
    QCoro::Task<void> postIgnoringAnswer(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> postForObject(QString path, QJsonObject body);
    // With the default empty `query`, HttpClient leaves the path's own query string untouched.
    QCoro::Task<QJsonObject> getObject(QString path, HttpFields query = {});
    // The method is a parameter, so one routine can serve forms that differ only in method and
    // path.
    QCoro::Task<PlaylistPayload> sendPlaylistForm(QByteArray method, QString path, PlaylistForm form);

    std::unique_ptr<TokenStore> _tokenStore;
    QString _localeCode = QStringLiteral("en");
    QString _deviceTimezone = QStringLiteral("UTC");
    bool _timezoneResolved = false;
    HttpClient *_http;
    // The origin that issued the stored token.
    std::optional<QUrl> _tokenOrigin;
};
