/*
 * Exposes the server's JSON API as coroutines that build a request, send it through one HttpClient
 * and turn the answer into domain types. Interceptors added in the constructor set the language,
 * time zone and token headers, end the session on a 401, mask credentials in errors and log the
 * exchange. The token and its origin belong together: `saveToken` binds them, `clearToken` drops
 * them, and `mayCarryToken` compares each request with that origin. `setActiveServer` sets the
 * base URL, so it comes before requests meant for a chosen server.
 */
#include "api_client.h"

#include "app_role_store.h"
#include "core/api_error_formatter.h"
#include "core/app_debug.h"
#include "core/build_config.h"
#include "core/ordered_json.h"
#include "core/url_origin.h"
#include "domain/entities/payload_format_error.h"
#include "server_session_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

// One value for the whole process, not one per client: `setActiveServer` on any ApiClient replaces
// it, and it is empty until the first such call.
std::optional<AppServerProfile> gActiveServer;

const QString kLogStartKey = QStringLiteral("_api_log_start_ms");

QJsonArray idArray(const QList<qint64> &ids) {
    QJsonArray array;
    for (qint64 id : ids) {
        array.append(id);
    }
    return array;
}

// An absent value becomes an explicit null, so the key stays in the body.
QJsonValue optionalValue(const std::optional<qint64> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalValue(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Turns an answer that is not an object, such as a list or an empty body, into an exception that
// names the request path, so the parsers after it can rely on an object.
QJsonObject requireObjectAnswer(const HttpResponse &response) {
    if (!response.data.isObject()) {
        throw PayloadFormatError(
            QStringLiteral("the answer of %1 is not a JSON object").arg(response.request.uri.path()));
    }
    return response.data.toObject();
}

QJsonObject requireObjectKey(const QJsonObject &answer, const QString &key) {
    const QJsonValue value = answer.value(key);
    if (!value.isObject()) {
        throw PayloadFormatError(QStringLiteral("`%1` must be an object").arg(key));
    }
    return value.toObject();
}

QString elapsedSuffix(const HttpRequest &request) {
    // Set by `ExchangeLogger::onRequest`. A request without it is logged without a duration.
    const QVariant start = request.extra.value(kLogStartKey);
    if (!start.isValid()) {
        return QString();
    }
    return QStringLiteral(" · %1ms").arg(QDateTime::currentMSecsSinceEpoch() - start.toLongLong());
}

// Language, time zone and bearer token on every request.
class HeaderDecorator final : public HttpInterceptor {
public:
    explicit HeaderDecorator(ApiClient *api)
        : _api(api) {}

    QCoro::Task<void> onRequest(HttpRequest &request) override {
        const QByteArray locale = _api->localeCode().toUtf8();
        request.setHeader("X-Locale", locale);
        // For the locale ru this gives ru,en;q=0.8, which makes English the second choice.
        request.setHeader("Accept-Language", locale + ",en;q=0.8");
        _api->ensureDeviceTimezone();
        request.setHeader("X-Timezone", _api->deviceTimezone().toUtf8());
        // Decided before the token read suspends. Once resumed, the code uses locals and the
        // request, not the client.
        const bool mayCarryToken = _api->mayCarryToken(request.uri);
        const std::optional<QString> token = co_await _api->tokenStore().read();
        if (mayCarryToken && token && !token->isEmpty()) {
            request.setHeader("Authorization", "Bearer " + token->toUtf8());
        } else {
            // Also drops a header set earlier, so a request to another origin does not leave with
            // one.
            request.removeHeader("Authorization");
        }
    }

private:
    ApiClient *_api;
};

// A 401 outside sign-in ends the sign-in.
class UnauthorizedHandler final : public HttpInterceptor {
public:
    explicit UnauthorizedHandler(ApiClient *api)
        : _api(api) {}

    QCoro::Task<void> onError(ApiException &error, const HttpRequest &) override {
        const QString path = error.path();
        // An error without a response has no status; that also differs from 401 and returns here.
        // A 401 from sign-in means refused credentials, not an ended session.
        if (error.statusCode() != 401 || path.contains(QLatin1String("auth/login"))) {
            co_return;
        }
        // The client can be destroyed while the token is being cleared, so the callback is reached
        // through a guarded pointer. For auth/logout the token is still cleared but the callback
        // is not called, since a sign-out is already under way.
        QPointer<ApiClient> guard(_api);
        co_await _api->clearToken();
        if (guard && !path.contains(QLatin1String("auth/logout")) && _api->onUnauthorized) {
            _api->onUnauthorized();
        }
    }

private:
    ApiClient *_api;
};

// What the request sent as a credential (its bearer token, a password in its body) never comes
// back out of its error: a server or a proxy that repeats it there (a validation message, a dump
// of the request and its headers) would put it in the log and on the screen, in the clear.
class CredentialWithholder final : public HttpInterceptor {
public:
    QCoro::Task<void> onError(ApiException &error, const HttpRequest &request) override {
        if (const std::optional<QByteArray> authorization = request.header("Authorization")) {
            // The credentials after the scheme ("Bearer <token>"): repeated with or without it.
            const QByteArray value = authorization->trimmed();
            // In "Bearer abc" the space is at index 6, so the text from 7 on, abc, is masked.
            // Without a space indexOf gives -1, and the whole value is taken.
            error.withhold(QString::fromUtf8(value.mid(value.indexOf(' ') + 1).trimmed()));
        }
        if (request.body) {
            const QJsonObject sent = QJsonDocument::fromJson(*request.body).object();
            for (auto it = sent.begin(); it != sent.end(); ++it) {
                // Matches by substring, so a key like new_password counts as well. The password
                // bodies built by this client are flat, so top-level keys are enough; a nested
                // password would need a deeper walk. A value that is not text gives an empty
                // string, which `withhold` ignores.
                if (it.key().contains(QLatin1String("password"), Qt::CaseInsensitive)) {
                    error.withhold(it.value().toString());
                }
            }
        }
        co_return;
    }
};

class ExchangeLogger final : public HttpInterceptor {
public:
    QCoro::Task<void> onRequest(HttpRequest &request) override {
        request.extra.insert(kLogStartKey, QDateTime::currentMSecsSinceEpoch());
        AppDebug::logApi(
            QStringLiteral("→ %1 %2").arg(QString::fromLatin1(request.method), request.uri.toString()));
        co_return;
    }

    QCoro::Task<void> onResponse(HttpResponse &response) override {
        AppDebug::logApi(QStringLiteral("← %1 %2%3")
                             .arg(response.statusCode)
                             .arg(response.request.uri.path(), elapsedSuffix(response.request)));
        co_return;
    }

    QCoro::Task<void> onError(ApiException &error, const HttpRequest &request) override {
        const std::optional<int> status = error.statusCode();
        const QString cause = error.underlyingError().isEmpty() ? error.message() : error.underlyingError();
        // All six texts go into one arg call, which substitutes them in a single pass, so a %1
        // inside a server's message is not taken for a placeholder.
        QString line = QStringLiteral("✗ %1 %2%3 · type=%4 · %5 · %6")
                           .arg(status ? QString::number(*status) : QStringLiteral("—"), error.path(),
                                elapsedSuffix(request), ApiException::kindName(error.kind()), cause,
                                humanizeApiError(error));
        const QString snippet = serverPayloadSnippet(error.response(), 900);
        if (!snippet.isEmpty()) {
            line += QStringLiteral("\n↳ ") + snippet;
        }
        AppDebug::logApi(line);
        co_return;
    }
};

QByteArray contentTypeForFileName(const QString &fileName) {
    // Goes by the file name and does not look at the bytes: cover.png gives image/png. An unknown
    // extension yields Qt's default type, and the fallback below is used.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name().toUtf8()
                                               : QByteArray("application/octet-stream");
}

} // namespace

std::optional<AppServerProfile> activeServer() {
    return gActiveServer;
}

ApiClient::ApiClient(std::unique_ptr<TokenStore> tokenStore, QObject *parent)
    : QObject(parent)
    , _tokenStore(std::move(tokenStore)) {
    HttpClientOptions options;
    options.baseUrl = AppServerProfile::normalizeApiBase(defaultServerOrigin()) + QStringLiteral("/api");
    options.connectTimeout = 20s;
    options.deadline = 60s;
    // Five times what a venue's init payload of 5,000 tracks weighs (1.6 MiB), and still 1.7 times
    // what it weighs with every text at its longest plausible (4.6 MiB).
    options.maxBodyBytes = 8 * 1024 * 1024;
    options.defaultHeaders = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    _http = new HttpClient(options, this);
    // First: no interceptor after it sees a credential the server repeated.
    _http->addInterceptor(std::make_shared<CredentialWithholder>());
    _http->addInterceptor(std::make_shared<HeaderDecorator>(this));
    _http->addInterceptor(std::make_shared<UnauthorizedHandler>(this));
    _http->addInterceptor(std::make_shared<ExchangeLogger>());
}

ApiClient::~ApiClient() = default;

void ApiClient::setActiveServer(const AppServerProfile &profile) {
    _http->setBaseUrl(AppServerProfile::normalizeApiBase(profile.apiBaseUrl) + QStringLiteral("/api"));
    gActiveServer = profile;
    // Runs when no origin is bound yet, as after a start with a token kept from the last run. That
    // token belongs to the saved server, not necessarily to the one chosen now, so `readSaved`
    // must still return the old server at this point; saving the new profile first would bind the
    // old token to the new server. Once bound, the origin survives a change of server, and
    // requests to a different origin go without the token until `saveToken`.
    if (!_tokenOrigin) {
        const std::optional<AppServerProfile> saved = ServerSessionStore::readSaved();
        _tokenOrigin = QUrl(saved ? saved->apiBaseUrl : profile.apiBaseUrl);
    }
}

bool ApiClient::mayCarryToken(const QUrl &url) const {
    // Without a bound origin no request may carry the token, even if the store holds one.
    return _tokenOrigin && sameOrigin(url, *_tokenOrigin);
}

void ApiClient::ensureDeviceTimezone() {
    if (_timezoneResolved) {
        return;
    }
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId()).trimmed();
    // An empty answer keeps the value the member already has. The lookup is done once per client,
    // so a later change of the system zone does not alter the header.
    if (!zone.isEmpty()) {
        _deviceTimezone = zone;
    }
    _timezoneResolved = true;
}

QCoro::Task<void> ApiClient::saveToken(QString token) {
    // Bound before the write suspends, so a change of server during the write cannot attach this
    // token to the new origin.
    _tokenOrigin = QUrl(_http->baseUrl());
    co_await _tokenStore->write(token);
}

QCoro::Task<void> ApiClient::clearToken() {
    // Dropped first, so requests that start while the store is being cleared already go out
    // without the token.
    _tokenOrigin.reset();
    co_await _tokenStore->clear();
    AppRoleStore::clear();
}

// Must run before `clearToken`: once the origin is dropped, the logout request would carry no
// token for the server to revoke. A 401 on this path still clears the token through
// `UnauthorizedHandler`, but does not call `onUnauthorized`.
QCoro::Task<void> ApiClient::revokeTokenOnServer() {
    try {
        co_await _http->post(QStringLiteral("/auth/logout"));
    } catch (const std::exception &) {
        // Signing out locally never depends on the server.
    }
}

// Drops the answer but not the failure: an exception still reaches whoever awaits the task. Path
// and body are taken by value, because a reference could dangle once the coroutine suspends.
QCoro::Task<void> ApiClient::postIgnoringAnswer(QString path, QJsonObject body) {
    co_await _http->post(std::move(path), std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::postForObject(QString path, QJsonObject body) {
    const HttpResponse response = co_await _http->post(std::move(path), std::move(body));
    co_return requireObjectAnswer(response);
}

QCoro::Task<QJsonObject> ApiClient::getObject(QString path, HttpFields query) {
    const HttpResponse response = co_await _http->get(std::move(path), std::move(query));
    co_return requireObjectAnswer(response);
}

// Returns the parsed answer without storing a token; that is the job of `saveToken`. The body key
// must keep the word password, since `CredentialWithholder` finds the secret by it.
QCoro::Task<LoginResponse> ApiClient::login(LoginAppRole role, QString login, QString password) {
    QJsonObject body;
    body.insert(QStringLiteral("login"), login);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("app_role"), loginAppRoleWireValue(role));
    co_return LoginResponse::fromJson(co_await postForObject(QStringLiteral("/auth/login"), body));
}

QCoro::Task<InitResponse> ApiClient::init() {
    co_return InitResponse::fromJson(co_await getObject(QStringLiteral("/app/init")));
}

// Not a coroutine itself: the body is complete before the inner task is returned, so nothing
// refers to the parameters later. No playlist is sent as {"playlist_id":null}.
QCoro::Task<void> ApiClient::selectPlaylist(std::optional<qint64> playlistId) {
    return postIgnoringAnswer(QStringLiteral("/app/playlist"),
                              QJsonObject{{QStringLiteral("playlist_id"), optionalValue(playlistId)}});
}

QCoro::Task<NextTrackResponse> ApiClient::nextTrack() {
    co_return NextTrackResponse::fromJson(co_await getObject(QStringLiteral("/player/next-track")));
}

QCoro::Task<NextTrackResponse> ApiClient::trackPlayback(qint64 trackId) {
    co_return NextTrackResponse::fromJson(
        co_await getObject(QStringLiteral("/player/tracks/%1").arg(trackId)));
}

QCoro::Task<PlayStartedResponse> ApiClient::playStarted(qint64 trackId) {
    QJsonObject body;
    body.insert(QStringLiteral("track_id"), trackId);
    co_return PlayStartedResponse::fromJson(
        co_await postForObject(QStringLiteral("/player/play-started"), body));
}

QCoro::Task<void> ApiClient::heartbeat(QString status, qint64 trackId) {
    return postIgnoringAnswer(
        QStringLiteral("/player/heartbeat"),
        QJsonObject{{QStringLiteral("track_id"), trackId}, {QStringLiteral("status"), status}});
}

QCoro::Task<PlayerSyncResult> ApiClient::playerSync(PlayerSyncState state) {
    // A QJsonObject would sort these keys, and `postForObject` takes one, so this body is posted
    // directly and its answer checked below.
    OrderedJsonObject body;
    body.insert(QStringLiteral("track_id"), optionalValue(state.trackId))
        .insert(QStringLiteral("position_seconds"), state.positionSeconds)
        .insert(QStringLiteral("volume"), state.volume)
        .insert(QStringLiteral("is_playing"), state.isPlaying)
        .insert(QStringLiteral("current_playlist_id"), optionalValue(state.currentPlaylistId))
        .insert(QStringLiteral("current_track_title"), optionalValue(state.currentTrackTitle));
    // The optional fields above are sent as null, but without a next track this key is left out
    // entirely.
    if (state.nextTrack) {
        OrderedJsonObject next;
        next.insert(QStringLiteral("id"), state.nextTrack->id)
            .insert(QStringLiteral("title"), optionalValue(state.nextTrack->title));
        body.insert(QStringLiteral("next_track"), next);
    }
    const HttpResponse response = co_await _http->post(QStringLiteral("/player/sync"), body);
    co_return PlayerSyncResult::fromJson(requireObjectAnswer(response));
}

QCoro::Task<QList<QJsonObject>> ApiClient::fetchPendingRemoteCommands() {
    const QJsonObject answer = co_await getObject(QStringLiteral("/player/remote-commands/pending"));
    QList<QJsonObject> commands;
    // A missing or malformed list counts as no commands, and elements that are not objects are
    // skipped, so one bad entry does not hold back the rest.
    const QJsonValue list = answer.value(QStringLiteral("commands"));
    if (list.isArray()) {
        for (const QJsonValue &element : list.toArray()) {
            if (element.isObject()) {
                commands.append(element.toObject());
            }
        }
    }
    co_return commands;
}

QCoro::Task<void> ApiClient::ackRemoteCommands(QList<qint64> ids) {
    if (ids.isEmpty()) {
        co_return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("ids"), idArray(ids));
    co_await postIgnoringAnswer(QStringLiteral("/player/remote-commands/ack"), body);
}

QCoro::Task<void> ApiClient::postRemoteCommand(QString type, QJsonObject payload) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("type"), type);
    // The key is absent for a command without a payload. Inside the payload the keys are sorted,
    // as it arrives as a QJsonObject; the order given here holds for type and payload.
    if (!payload.isEmpty()) {
        body.insert(QStringLiteral("payload"), payload);
    }
    co_await _http->post(QStringLiteral("/player/remote-commands"), body);
}

QCoro::Task<std::optional<QJsonObject>> ApiClient::fetchRemoteState() {
    const QJsonObject answer = co_await getObject(QStringLiteral("/player/remote-state"));
    const QJsonValue state = answer.value(QStringLiteral("state"));
    // A missing or null state is a normal answer and gives nullopt, while an answer that is no
    // object at all has already thrown.
    co_return state.isObject() ? std::optional<QJsonObject>(state.toObject()) : std::nullopt;
}

// Unlike the remote state, the content is required here: a missing playlist throws instead of
// looking like an empty one.
QCoro::Task<PlaylistPayload> ApiClient::fetchPlaylistTracks(qint64 playlistId) {
    const QJsonObject answer = co_await getObject(QStringLiteral("/app/playlists/%1/tracks").arg(playlistId));
    co_return PlaylistPayload::fromJson(requireObjectKey(answer, QStringLiteral("playlist")));
}

QCoro::Task<PlaylistPayload> ApiClient::fetchAutoplayTracksCatalog() {
    const QJsonObject answer = co_await getObject(QStringLiteral("/app/autoplay-tracks"));
    co_return PlaylistPayload::fromJson(requireObjectKey(answer, QStringLiteral("playlist")));
}

// The position in the array carries the order: ids 3, 1, 2 go out as [3,1,2]. `idArray` neither
// sorts nor removes duplicates.
QCoro::Task<void> ApiClient::reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds) {
    return postIgnoringAnswer(QStringLiteral("/app/playlist-tracks/reorder"),
                              QJsonObject{{QStringLiteral("playlist_id"), playlistId},
                                          {QStringLiteral("track_ids"), idArray(trackIds)}});
}

QCoro::Task<void> ApiClient::disablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    return postIgnoringAnswer(
        QStringLiteral("/app/playlist-tracks/disable"),
        QJsonObject{{QStringLiteral("playlist_id"), playlistId}, {QStringLiteral("track_id"), trackId}});
}

QCoro::Task<void> ApiClient::enablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    return postIgnoringAnswer(
        QStringLiteral("/app/playlist-tracks/enable"),
        QJsonObject{{QStringLiteral("playlist_id"), playlistId}, {QStringLiteral("track_id"), trackId}});
}

QCoro::Task<void> ApiClient::setTrackFavorite(qint64 trackId, bool isFavorite) {
    return postIgnoringAnswer(
        QStringLiteral("/app/controller/tracks/favorite"),
        QJsonObject{{QStringLiteral("track_id"), trackId}, {QStringLiteral("is_favorite"), isFavorite}});
}

QCoro::Task<void> ApiClient::controllerAttachTrack(qint64 playlistId, qint64 trackId) {
    return postIgnoringAnswer(
        QStringLiteral("/app/controller/playlist-tracks/attach"),
        QJsonObject{{QStringLiteral("playlist_id"), playlistId}, {QStringLiteral("track_id"), trackId}});
}

QCoro::Task<void> ApiClient::controllerDetachTrack(qint64 playlistId, qint64 trackId) {
    return postIgnoringAnswer(
        QStringLiteral("/app/controller/playlist-tracks/detach"),
        QJsonObject{{QStringLiteral("playlist_id"), playlistId}, {QStringLiteral("track_id"), trackId}});
}

QCoro::Task<QList<PlaylistTrackSummary>> ApiClient::controllerSearchTracks(qint64 playlistId, QString query) {
    const HttpFields parameters{{QStringLiteral("playlist_id"), QString::number(playlistId)},
                                {QStringLiteral("q"), query}};
    const QJsonObject answer =
        co_await getObject(QStringLiteral("/app/controller/tracks/search"), parameters);
    const QJsonValue tracks = answer.value(QStringLiteral("tracks"));
    // Checked here so that a broken answer reaches the caller as an error, not as a search without
    // hits.
    if (!tracks.isArray()) {
        throw PayloadFormatError(QStringLiteral("`tracks` must be a list"));
    }
    co_return readObjectList<PlaylistTrackSummary>(tracks);
}

// Shared by create and update, which differ in method and path. Both expect the resulting playlist
// back under `playlist` and throw when it is missing.
QCoro::Task<PlaylistPayload> ApiClient::sendPlaylistForm(QByteArray method, QString path, PlaylistForm form) {
    HttpRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    MultipartBody body;
    body.addField(QStringLiteral("name"), form.name);
    // Form fields are text, so the flag travels as 1 or 0.
    body.addField(QStringLiteral("use_in_auto_playback"),
                  form.useInAutoPlayback ? QStringLiteral("1") : QStringLiteral("0"));
    // An absent sort index or cover is left out of the form, not sent as an empty field.
    if (form.sortIndex) {
        body.addField(QStringLiteral("sort_index"), QString::number(*form.sortIndex));
    }
    if (form.cover) {
        body.addFile(QStringLiteral("cover"), form.cover->bytes, form.cover->fileName,
                     contentTypeForFileName(form.cover->fileName));
    }
    request.multipart = std::move(body);
    const HttpResponse response = co_await _http->send(std::move(request));
    co_return PlaylistPayload::fromJson(
        requireObjectKey(requireObjectAnswer(response), QStringLiteral("playlist")));
}

QCoro::Task<PlaylistPayload> ApiClient::controllerCreatePlaylist(PlaylistForm form) {
    co_return co_await sendPlaylistForm("POST", QStringLiteral("/app/controller/playlists"), std::move(form));
}

QCoro::Task<PlaylistPayload> ApiClient::controllerUpdatePlaylist(qint64 playlistId, PlaylistForm form) {
    co_return co_await sendPlaylistForm("PUT", QStringLiteral("/app/controller/playlists/%1").arg(playlistId),
                                        std::move(form));
}

QCoro::Task<void> ApiClient::controllerDeletePlaylist(qint64 playlistId) {
    co_await _http->deleteResource(QStringLiteral("/app/controller/playlists/%1").arg(playlistId));
}

QCoro::Task<QList<LocationUserAccount>> ApiClient::fetchControllerLocationUsers() {
    const QJsonObject answer = co_await getObject(QStringLiteral("/app/controller/location-users"));
    co_return readObjectList<LocationUserAccount>(answer.value(QStringLiteral("users")));
}

QCoro::Task<void> ApiClient::controllerUpdateMyPassword(QString password) {
    return postIgnoringAnswer(QStringLiteral("/app/controller/password"),
                              QJsonObject{{QStringLiteral("password"), password}});
}

QCoro::Task<void> ApiClient::controllerUpdateMemberPassword(qint64 userId, QString password) {
    return postIgnoringAnswer(QStringLiteral("/app/controller/users/%1/password").arg(userId),
                              QJsonObject{{QStringLiteral("password"), password}});
}

// The parameters are all QStrings and come in another order than the body's keys, so swapped
// arguments would compile unnoticed.
QCoro::Task<QString> ApiClient::sendFeedback(QString email, QString message, QString name) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), name)
        .insert(QStringLiteral("email"), email)
        .insert(QStringLiteral("message"), message)
        .insert(QStringLiteral("locale"), _localeCode);
    const HttpResponse response = co_await _http->post(QStringLiteral("/feedback"), body);
    // The server's own message wins, and the fixed text stands in when none is found. The answer
    // need not be a JSON object, unlike in most calls above.
    co_return laravelMessage(response.data).value_or(QStringLiteral("Message sent successfully."));
}
