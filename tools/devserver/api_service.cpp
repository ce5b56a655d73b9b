// The API's routes and who may call them, the config it hands out, sign-in, catalogue and feedback.

#include "api_service.h"

#include "api_service_helpers.h"
#include "crypto.h"
#include "state_store.h"

namespace devserver {

using detail::isoNow;

namespace {

// The refusal guarded() gives on Manager routes when the caller's venue has restrictManage set.
Reply restricted() {
    return forbidden(QStringLiteral("Playlist management is restricted for this venue."));
}

} // namespace

// Units are mixed and only the key names tell them apart: the signed URL lifetime and the
// same-track cooldown are in minutes, the other values in seconds.
QJsonObject ServiceConfig::toJson() const {
    return QJsonObject{{"heartbeat_interval_seconds", heartbeatIntervalSeconds},
                       {"player_state_push_interval_seconds", playerStatePushIntervalSeconds},
                       {"player_online_green_seconds", playerOnlineGreenSeconds},
                       {"player_online_yellow_seconds", playerOnlineYellowSeconds},
                       {"signed_url_ttl_minutes", signedUrlTtlMinutes},
                       {"same_track_cooldown_minutes", sameTrackCooldownMinutes},
                       {"player_sync_poll_seconds", playerSyncPollSeconds},
                       {"controller_state_poll_seconds", controllerStatePollSeconds},
                       {"player_command_ttl_seconds", playerCommandTtlSeconds}};
}

// Routes are registered last, once the members are set. The handlers capture this, so the service
// has to stay at the same address for as long as its router can be called.
ApiService::ApiService(StateStore &store, AudioStorage &storage, Broadcaster &broadcaster,
                       ServiceConfig &config, PusherApp realtimeApp, RealtimeEndpoint realtime)
    : _store(store)
    , _storage(storage)
    , _broadcaster(broadcaster)
    , _config(config)
    , _realtimeApp(std::move(realtimeApp))
    , _realtime(std::move(realtime)) {
    addRoutes();
}

// Registers a route without any token check and drops the ids taken from the path. A handler added
// here that needs a signed-in caller has to check the token itself, as logout() does. The path is
// given without its prefix: "/auth/login" is served as "/api/auth/login".
void ApiService::open(const QByteArray &method, const QString &path,
                      std::function<Reply(const Request &)> action) {
    _router.add(method, QStringLiteral("/api") + path,
                [action = std::move(action)](const Request &request, const QList<qint64> &) {
                    return action(request);
                });
}

// Wraps a handler in the access checks, which run anew on each request in this order: token, user,
// venue, venue active, role, venue restriction. The first failure decides the reply, and the
// action runs only after all have passed, with the user and venue already looked up.
void ApiService::guarded(const QByteArray &method, const QString &path, Access access, Action action) {
    _router.add(method, QStringLiteral("/api") + path,
                [this, access, action = std::move(action)](const Request &request, const QList<qint64> &ids) {
                    DevState &state = _store.state();
                    const QByteArray token = request.bearerToken();
                    const AccessToken *found = nullptr;
                    if (!token.isEmpty()) {
                        // The store holds hashes of tokens, not the tokens, so the presented one
                        // is hashed before the search. Without a token the search is skipped and
                        // found stays null.
                        const QByteArray hash = sha256Hex(token);
                        // The loop goes on after a match, so its length does not reveal the
                        // position of the matching token.
                        for (const AccessToken &candidate : state.tokens) {
                            if (constantTimeEquals(candidate.hash, hash)) {
                                found = &candidate;
                            }
                        }
                    }
                    // A null passes down the chain, so a token whose user or venue no longer
                    // exists ends in the same unauthenticated reply as an unknown token.
                    User *user = found ? state.user(found->userId) : nullptr;
                    Location *location = user ? state.location(user->locationId) : nullptr;
                    if (!user || !location) {
                        return unauthenticated();
                    }
                    if (!location->isActive) {
                        return forbidden(QStringLiteral("This venue is not active."));
                    }
                    const bool controller = user->role == QLatin1String("controller");
                    // A role other than "controller" counts as a player here. A controller calling
                    // the heartbeat route is refused by the first half, a player calling the track
                    // search by the second; Access::Venue matches neither half and admits both.
                    if ((access == Access::Player && controller) ||
                        ((access == Access::Controller || access == Access::Manager) && !controller)) {
                        return forbidden();
                    }
                    // Only controllers get this far on a Manager route, so a player sees the plain
                    // refusal instead of the venue message. Access::Controller routes, such as
                    // search and password changes, keep working in a restricted venue.
                    if (access == Access::Manager && location->restrictManage) {
                        return restricted();
                    }
                    Caller caller{*user, *location};
                    return action(request, caller, ids);
                });
}

// The access level beside each path is what guarded() enforces, so choosing it is the access
// decision for the route. Handlers that read ids[0] may be registered only on paths with an {id}.
void ApiService::addRoutes() {
    using A = Access;
    open("GET", "/public/app-servers", [this](const Request &r) { return catalogue(r); });
    open("POST", "/auth/login", [this](const Request &r) { return login(r); });
    open("POST", "/auth/logout", [this](const Request &r) { return logout(r); });
    open("POST", "/feedback", [this](const Request &r) { return feedback(r); });
    guarded("POST", "/broadcasting/auth", A::Venue,
            [this](auto &r, auto &c, auto &) { return authorizeChannel(r, c); });

    guarded("GET", "/app/init", A::Venue, [this](auto &r, auto &c, auto &) { return init(r, c); });
    guarded("POST", "/app/playlist", A::Player,
            [this](auto &r, auto &c, auto &) { return selectPlaylist(r, c); });
    guarded("GET", "/app/playlists/{id}/tracks", A::Venue,
            [this](auto &r, auto &c, auto &ids) { return playlistTracks(r, c, ids[0]); });
    guarded("GET", "/app/autoplay-tracks", A::Venue,
            [this](auto &, auto &c, auto &) { return autoplayTracks(c); });

    guarded("GET", "/player/next-track", A::Player,
            [this](auto &r, auto &c, auto &) { return nextTrack(r, c); });
    // Open to both roles in spite of the "/player" prefix; the level decides, not the path.
    guarded("GET", "/player/tracks/{id}", A::Venue,
            [this](auto &r, auto &, auto &ids) { return trackPlayback(r, ids[0]); });
    guarded("POST", "/player/play-started", A::Player,
            [this](auto &r, auto &c, auto &) { return playStarted(r, c); });
    guarded("POST", "/player/heartbeat", A::Player,
            [this](auto &r, auto &c, auto &) { return heartbeat(r, c); });
    guarded("POST", "/player/sync", A::Player, [this](auto &r, auto &c, auto &) { return sync(r, c); });
    guarded("GET", "/player/remote-commands/pending", A::Player,
            [this](auto &, auto &c, auto &) { return pendingCommands(c); });
    guarded("POST", "/player/remote-commands/ack", A::Player,
            [this](auto &r, auto &c, auto &) { return ackCommands(r, c); });
    // Controllers post commands here, while the two routes above, for fetching and acknowledging
    // them, admit players only.
    guarded("POST", "/player/remote-commands", A::Controller,
            [this](auto &r, auto &c, auto &) { return postCommand(r, c); });
    guarded("GET", "/player/remote-state", A::Venue,
            [this](auto &, auto &c, auto &) { return remoteState(c); });

    guarded("POST", "/app/playlist-tracks/reorder", A::Manager,
            [this](auto &r, auto &c, auto &) { return reorder(r, c); });
    guarded("POST", "/app/playlist-tracks/disable", A::Manager,
            [this](auto &r, auto &c, auto &) { return setEntryDisabled(r, c, true); });
    guarded("POST", "/app/playlist-tracks/enable", A::Manager,
            [this](auto &r, auto &c, auto &) { return setEntryDisabled(r, c, false); });
    guarded("POST", "/app/controller/tracks/favorite", A::Manager,
            [this](auto &r, auto &c, auto &) { return favorite(r, c); });
    guarded("POST", "/app/controller/playlist-tracks/attach", A::Manager,
            [this](auto &r, auto &c, auto &) { return attach(r, c); });
    guarded("POST", "/app/controller/playlist-tracks/detach", A::Manager,
            [this](auto &r, auto &c, auto &) { return detach(r, c); });
    guarded("GET", "/app/controller/tracks/search", A::Controller,
            [this](auto &r, auto &c, auto &) { return search(r, c); });
    // Creating passes no id and updating passes the one from the path, so one handler serves both
    // routes.
    guarded("POST", "/app/controller/playlists", A::Manager,
            [this](auto &r, auto &c, auto &) { return savePlaylist(r, c, std::nullopt); });
    guarded("PUT", "/app/controller/playlists/{id}", A::Manager,
            [this](auto &r, auto &c, auto &ids) { return savePlaylist(r, c, ids[0]); });
    guarded("DELETE", "/app/controller/playlists/{id}", A::Manager,
            [this](auto &, auto &c, auto &ids) { return deletePlaylist(c, ids[0]); });
    guarded("GET", "/app/controller/location-users", A::Controller,
            [this](auto &, auto &c, auto &) { return locationUsers(c); });
    guarded("POST", "/app/controller/password", A::Controller,
            [this](auto &r, auto &c, auto &) { return changePassword(r, c.user); });
    // Changes the password of another member of the caller's venue, whereas the route above acts
    // on the caller. Both end in the same changePassword().
    guarded("POST", "/app/controller/users/{id}/password", A::Controller,
            [this](auto &r, auto &c, auto &ids) {
                User *member = _store.state().user(ids[0]);
                // A user of another venue gets the same answer as an id that does not exist. A
                // controller of venue 1 asking for a user of venue 2 reads "User not found." and
                // learns nothing about that account.
                if (!member || member->locationId != c.location.id) {
                    return notFound(QStringLiteral("User not found."));
                }
                return changePassword(r, *member);
            });
}

// ---- sign-in, catalogue, feedback -------------------------------------------------------------

Reply ApiService::catalogue(const Request &request) const {
    const QJsonObject realtime = realtimeJson(request);
    // The base address comes from the request and not from a fixed setting, and the realtime
    // fields are copied from realtimeJson(), so the profile agrees with what that function reports
    // for the same request. The list has exactly one entry.
    const QJsonObject profile{{"id", "local"},
                              {"name", "Local demo"},
                              {"api_base_url", request.origin},
                              {"realtime_host", realtime.value("host")},
                              {"realtime_port", realtime.value("port")},
                              {"realtime_scheme", realtime.value("scheme")},
                              {"auth_path", realtime.value("auth_path")}};
    return Reply::json(QJsonObject{{"servers", QJsonArray{profile}}});
}

Reply ApiService::login(const Request &request) {
    Validator v(request.input());
    const auto login = v.string("login", true);
    const auto password = v.string("password", true);
    const auto role = v.string("app_role", true);
    // A role that is absent is skipped here, because the optional must not be dereferenced when
    // empty.
    if (role && *role != QLatin1String("player") && *role != QLatin1String("controller")) {
        v.invalid("app_role");
    }
    // This return has to stay ahead of the lookup, which dereferences login and password.
    if (v.failed()) {
        return v.reply();
    }
    DevState &state = _store.state();
    User *user = state.userByLogin(login->trimmed());
    // An unknown login and a wrong password share one reply, so it does not tell which logins
    // exist. The login is trimmed before the lookup, while the password is compared exactly as
    // typed.
    if (!user || !user->password.matches(*password)) {
        ValidationErrors errors;
        errors.add("login", QStringLiteral("The provided credentials are incorrect."));
        return errors.reply();
    }
    // Checked after the password, so the state of a venue is told only to someone who knows the
    // credentials.
    const Location *location = state.location(user->locationId);
    if (!location || !location->isActive) {
        return forbidden(QStringLiteral("This venue is not active."));
    }
    // For user 7 the token reads "7|" followed by random hex. The whole string is hashed, prefix
    // included, so the client has to send it back unchanged; guarded() finds the user through the
    // stored record, not through the prefix.
    const QString token = QStringLiteral("%1|%2").arg(user->id).arg(QString::fromLatin1(randomHex(20)));
    // Tokens are added without removing earlier ones, so an account can be signed in on several
    // devices. The plain token leaves in the reply below and is not kept in this record.
    state.tokens.append(AccessToken{sha256Hex(token.toUtf8()), user->id, QDateTime::currentDateTimeUtc()});
    // Has to follow the edit: the state is changed in place through a reference, and this call is
    // how the store is told. logout() and feedback() do the same.
    _store.changed();
    qInfo("🔑 signed in · %s as %s", qPrintable(user->login), qPrintable(user->role));
    return Reply::json(QJsonObject{{"token", token},
                                   {"token_type", "Bearer"},
                                   {"app_role", user->role},
                                   {"user", QJsonObject{{"id", user->id}, {"login", user->login}}}});
}

// Registered through open() and not guarded(), so a token can still be revoked after its venue was
// switched off.
Reply ApiService::logout(const Request &request) {
    DevState &state = _store.state();
    const QByteArray hash = sha256Hex(request.bearerToken());
    const auto removed =
        state.tokens.removeIf([&](const AccessToken &t) { return constantTimeEquals(t.hash, hash); });
    // A second logout with the same token removes nothing, so it gets the unauthenticated reply
    // and the store is not notified.
    if (request.bearerToken().isEmpty() || removed == 0) {
        return unauthenticated();
    }
    _store.changed();
    return Reply::message(200, QStringLiteral("Logged out."));
}

// Needs no token, so it can be sent before signing in.
Reply ApiService::feedback(const Request &request) {
    Validator v(request.input());
    const auto name = v.string("name", true);
    const auto email = v.email("email");
    const auto message = v.string("message", true, 0, 5000);
    const auto locale = v.string("locale", false, 0, 10);
    // The name, email and message optionals are dereferenced below, so nothing may use them ahead
    // of this return. The locale may be absent and is then stored as an empty string.
    if (v.failed()) {
        return v.reply();
    }
    _store.state().feedback.append(QJsonObject{{"name", name->trimmed()},
                                               {"email", email->trimmed()},
                                               {"message", message->trimmed()},
                                               {"locale", locale.value_or(QString())},
                                               {"received_at", isoNow()}});
    _store.changed();
    // Logs the length and not the text, counted before trimming: a message of two letters with
    // three surrounding spaces logs 5 but is stored as 2. The cast matches %d, since size()
    // returns a wider type on 64-bit platforms.
    qInfo("✉️ feedback received · %d characters", int(message->size()));
    return Reply::message(200, QStringLiteral("Thank you! Your message has been sent."));
}

} // namespace devserver
