#include "api_service.h"

#include "audio_storage.h"
#include "crypto.h"
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace devserver {

namespace {

const QStringList kCommandTypes{"set_playlist", "set_volume", "pause",         "resume",
                                "stop",         "skip_next",  "skip_previous", "play_track"};
constexpr int kPlayHistoryLimit = 200;
constexpr qint64 kMaxCoverBytes = 5 * 1024 * 1024;

QString isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonValue nullable(const QString &text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}
QJsonValue nullable(const std::optional<qint64> &id) {
    return id ? QJsonValue(*id) : QJsonValue();
}

QJsonObject ok() {
    return QJsonObject{{"ok", true}};
}

Reply restricted() {
    return forbidden(QStringLiteral("Playlist management is restricted for this venue."));
}

// The first image format the bytes start with, or nothing.
QString imageSuffix(const QByteArray &bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return QStringLiteral("jpg");
    }
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return QStringLiteral("webp");
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return QStringLiteral("gif");
    }
    return QString();
}

bool sortedBefore(const Playlist *a, const Playlist *b) {
    const qint64 left = a->sortIndex.value_or(0);
    const qint64 right = b->sortIndex.value_or(0);
    if (left != right) {
        return left < right;
    }
    return a->name != b->name ? a->name < b->name : a->id < b->id;
}

QList<Playlist *> venuePlaylists(DevState &state, qint64 locationId) {
    QList<Playlist *> result;
    for (Playlist &playlist : state.playlists) {
        if (playlist.locationId == locationId) {
            result.append(&playlist);
        }
    }
    std::sort(result.begin(), result.end(), sortedBefore);
    return result;
}

bool playable(const Track &track) {
    return track.isReady && !track.audioFile.isEmpty();
}

} // namespace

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

void ApiService::open(const QByteArray &method, const QString &path,
                      std::function<Reply(const Request &)> action) {
    _router.add(method, QStringLiteral("/api") + path,
                [action = std::move(action)](const Request &request, const QList<qint64> &) {
                    return action(request);
                });
}

void ApiService::guarded(const QByteArray &method, const QString &path, Access access, Action action) {
    _router.add(method, QStringLiteral("/api") + path,
                [this, access, action = std::move(action)](const Request &request, const QList<qint64> &ids) {
                    DevState &state = _store.state();
                    const QByteArray token = request.bearerToken();
                    const AccessToken *found = nullptr;
                    if (!token.isEmpty()) {
                        const QByteArray hash = sha256Hex(token);
                        for (const AccessToken &candidate : state.tokens) {
                            if (constantTimeEquals(candidate.hash, hash)) {
                                found = &candidate;
                            }
                        }
                    }
                    User *user = found ? state.user(found->userId) : nullptr;
                    Location *location = user ? state.location(user->locationId) : nullptr;
                    if (!user || !location) {
                        return unauthenticated();
                    }
                    if (!location->isActive) {
                        return forbidden(QStringLiteral("This venue is not active."));
                    }
                    const bool controller = user->role == QLatin1String("controller");
                    if ((access == Access::Player && controller) ||
                        ((access == Access::Controller || access == Access::Manager) && !controller)) {
                        return forbidden();
                    }
                    if (access == Access::Manager && location->restrictManage) {
                        return restricted();
                    }
                    Caller caller{*user, *location};
                    return action(request, caller, ids);
                });
}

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
    guarded("POST", "/app/controller/users/{id}/password", A::Controller,
            [this](auto &r, auto &c, auto &ids) {
                User *member = _store.state().user(ids[0]);
                if (!member || member->locationId != c.location.id) {
                    return notFound(QStringLiteral("User not found."));
                }
                return changePassword(r, *member);
            });
}

// ---- sign-in, catalogue, feedback -------------------------------------------------------------

Reply ApiService::catalogue(const Request &request) const {
    const QJsonObject realtime = realtimeJson(request);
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
    if (role && *role != QLatin1String("player") && *role != QLatin1String("controller")) {
        v.invalid("app_role");
    }
    if (v.failed()) {
        return v.reply();
    }
    DevState &state = _store.state();
    User *user = state.userByLogin(login->trimmed());
    if (!user || !user->password.matches(*password)) {
        ValidationErrors errors;
        errors.add("login", QStringLiteral("The provided credentials are incorrect."));
        return errors.reply();
    }
    const Location *location = state.location(user->locationId);
    if (!location || !location->isActive) {
        return forbidden(QStringLiteral("This venue is not active."));
    }
    const QString token = QStringLiteral("%1|%2").arg(user->id).arg(QString::fromLatin1(randomHex(20)));
    state.tokens.append(AccessToken{sha256Hex(token.toUtf8()), user->id, QDateTime::currentDateTimeUtc()});
    _store.changed();
    qInfo("🔑 signed in · %s as %s", qPrintable(user->login), qPrintable(user->role));
    return Reply::json(QJsonObject{{"token", token},
                                   {"token_type", "Bearer"},
                                   {"app_role", user->role},
                                   {"user", QJsonObject{{"id", user->id}, {"login", user->login}}}});
}

Reply ApiService::logout(const Request &request) {
    DevState &state = _store.state();
    const QByteArray hash = sha256Hex(request.bearerToken());
    const auto removed =
        state.tokens.removeIf([&](const AccessToken &t) { return constantTimeEquals(t.hash, hash); });
    if (request.bearerToken().isEmpty() || removed == 0) {
        return unauthenticated();
    }
    _store.changed();
    return Reply::message(200, QStringLiteral("Logged out."));
}

Reply ApiService::feedback(const Request &request) {
    Validator v(request.input());
    const auto name = v.string("name", true);
    const auto email = v.email("email");
    const auto message = v.string("message", true, 0, 5000);
    const auto locale = v.string("locale", false, 0, 10);
    if (v.failed()) {
        return v.reply();
    }
    _store.state().feedback.append(QJsonObject{{"name", name->trimmed()},
                                               {"email", email->trimmed()},
                                               {"message", message->trimmed()},
                                               {"locale", locale.value_or(QString())},
                                               {"received_at", isoNow()}});
    _store.changed();
    qInfo("✉️ feedback received · %d characters", int(message->size()));
    return Reply::message(200, QStringLiteral("Thank you! Your message has been sent."));
}

// ---- init and the venue's playlists -----------------------------------------------------------

QJsonObject ApiService::realtimeJson(const Request &request) const {
    const QString host = _realtime.host.isEmpty() ? QUrl(request.origin).host() : _realtime.host;
    return QJsonObject{{"key", _realtimeApp.key},
                       {"host", host},
                       {"port", _realtime.port},
                       {"scheme", _realtime.scheme},
                       {"auth_path", "broadcasting/auth"}};
}

Reply ApiService::init(const Request &request, Caller &caller) const {
    DevState &state = _store.state();
    const Location &location = caller.location;
    const Playlist *selected =
        location.selectedPlaylistId ? venuePlaylist(location, *location.selectedPlaylistId) : nullptr;

    QJsonArray options;
    options.append(
        QJsonObject{{"is_auto", true}, {"id", QJsonValue()}, {"name", "Autoplay"}, {"selected", !selected}});
    for (const Playlist *playlist : venuePlaylists(state, location.id)) {
        options.append(QJsonObject{{"is_auto", false},
                                   {"id", playlist->id},
                                   {"name", playlist->name},
                                   {"selected", selected == playlist},
                                   {"sort_index", nullable(playlist->sortIndex)}});
    }
    const QJsonObject locationJson{
        {"id", location.id},
        {"name", location.name},
        {"restrict_manage", location.restrictManage},
        {"access_ends_at", location.accessEndsAt.toUTC().toString(Qt::ISODate)},
        {"timezone", location.timezone},
        {"is_active", location.isActive},
        {"company", QJsonObject{{"id", state.company.id}, {"name", state.company.name}}}};
    return Reply::json(QJsonObject{
        {"app_role", caller.user.role},
        {"current_user", QJsonObject{{"id", caller.user.id}, {"login", caller.user.login}}},
        {"location", locationJson},
        {"config", _config.toJson()},
        {"playlist", selected ? playlistJson(*selected, location, request.origin) : autoplayJson(location)},
        {"playback_mode", selected ? "playlist" : "auto"},
        {"playlists", options},
        {"realtime", realtimeJson(request)},
    });
}

Playlist *ApiService::venuePlaylist(const Location &location, qint64 playlistId) const {
    Playlist *playlist = _store.state().playlist(playlistId);
    return playlist && playlist->locationId == location.id ? playlist : nullptr;
}

bool ApiService::windowOpen(const Playlist &playlist, const QDateTime &now, const QString &timezone) {
    const QTime start = QTime::fromString(playlist.scheduledStart, QStringLiteral("HH:mm"));
    const QTime end = QTime::fromString(playlist.scheduledEnd, QStringLiteral("HH:mm"));
    if (!start.isValid() || !end.isValid()) {
        return true;
    }
    const QTimeZone zone(timezone.toUtf8());
    const QTime local = (zone.isValid() ? now.toTimeZone(zone) : now.toUTC()).time();
    return start <= end ? (local >= start && local < end) : (local >= start || local < end);
}

QList<qint64> ApiService::autoplayTrackIds(const Location &location, const QDateTime &now) const {
    QList<const Playlist *> sources;
    QList<const Playlist *> allAuto;
    for (const Playlist *playlist : venuePlaylists(_store.state(), location.id)) {
        if (playlist->useInAutoPlayback) {
            allAuto.append(playlist);
            if (windowOpen(*playlist, now, location.timezone)) {
                sources.append(playlist);
            }
        }
    }
    QList<qint64> ids;
    for (const Playlist *playlist : sources.isEmpty() ? allAuto : sources) {
        for (const PlaylistEntry &entry : playlist->entries) {
            if (!entry.isDisabled && !ids.contains(entry.trackId)) {
                ids.append(entry.trackId);
            }
        }
    }
    return ids;
}

QJsonObject ApiService::trackRow(const Track &track, const Location &location, bool disabled) const {
    return QJsonObject{{"id", track.id},
                       {"title", track.title},
                       {"author", nullable(track.author)},
                       {"duration_seconds", track.durationSeconds},
                       {"mood", nullable(track.mood)},
                       {"mood_label", nullable(track.moodLabel)},
                       {"genre", nullable(track.genre)},
                       {"genre_label", nullable(track.genreLabel)},
                       {"license_url", nullable(track.licenseUrl)},
                       {"is_ready", track.isReady},
                       {"is_disabled", disabled},
                       {"is_favorite", location.favoriteTrackIds.contains(track.id)}};
}

QJsonObject ApiService::playlistJson(const Playlist &playlist, const Location &location,
                                     const QString &origin) const {
    QJsonArray tracks;
    for (const PlaylistEntry &entry : playlist.entries) {
        if (const Track *track = _store.state().track(entry.trackId)) {
            tracks.append(trackRow(*track, location, entry.isDisabled));
        }
    }
    const bool scheduled = !playlist.scheduledStart.isEmpty() && !playlist.scheduledEnd.isEmpty();
    return QJsonObject{
        {"id", playlist.id},
        {"mode", "playlist"},
        {"name", playlist.name},
        {"description", nullable(playlist.description)},
        {"default_cover_url",
         playlist.coverFile.isEmpty() ? QJsonValue() : _storage.coverUrl(origin, playlist.coverFile)},
        {"uses_low_quality_audio", false},
        {"use_in_auto_playback", playlist.useInAutoPlayback},
        {"sort_index", nullable(playlist.sortIndex)},
        {"scheduled_time_start", nullable(playlist.scheduledStart)},
        {"scheduled_time_end", nullable(playlist.scheduledEnd)},
        {"scheduled_time_range",
         scheduled ? QJsonValue(playlist.scheduledStart + QStringLiteral("–") + playlist.scheduledEnd)
                   : QJsonValue()},
        {"tracks", tracks},
    };
}

QJsonObject ApiService::autoplayJson(const Location &location) const {
    QJsonArray tracks;
    for (qint64 id : autoplayTrackIds(location, QDateTime::currentDateTimeUtc())) {
        if (const Track *track = _store.state().track(id)) {
            tracks.append(trackRow(*track, location, false));
        }
    }
    return QJsonObject{
        {"id", QJsonValue()},
        {"mode", "auto"},
        {"name", "Autoplay"},
        {"description", "Tracks of the playlists that take part in autoplay, by their playback windows."},
        {"use_in_auto_playback", true},
        {"tracks", tracks}};
}

Reply ApiService::playlistTracks(const Request &request, Caller &caller, qint64 playlistId) const {
    const Playlist *playlist = venuePlaylist(caller.location, playlistId);
    if (!playlist) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    return Reply::json(QJsonObject{{"playlist", playlistJson(*playlist, caller.location, request.origin)}});
}

Reply ApiService::autoplayTracks(Caller &caller) const {
    return Reply::json(QJsonObject{{"playlist", autoplayJson(caller.location)}});
}

Reply ApiService::selectPlaylist(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", false);
    if (playlistId && !venuePlaylist(caller.location, *playlistId)) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    caller.location.selectedPlaylistId = playlistId;
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"playback_mode", playlistId ? "playlist" : "auto"}});
}

// ---- the player --------------------------------------------------------------------------------

QJsonObject ApiService::trackPayload(const Track &track, const QString &origin) const {
    QJsonObject payload{
        {"id", track.id},
        {"title", track.title},
        {"url", _storage.signedAudioUrl(origin, track.audioFile, _config.signedUrlTtlMinutes * 60)},
        {"duration_seconds", track.durationSeconds}};
    const QList<QPair<const char *, QString>> optional{{"author", track.author},
                                                       {"mood", track.mood},
                                                       {"mood_label", track.moodLabel},
                                                       {"genre", track.genre},
                                                       {"genre_label", track.genreLabel},
                                                       {"language", track.language},
                                                       {"generation_prompt", track.generationPrompt},
                                                       {"text", track.text},
                                                       {"license_url", track.licenseUrl}};
    for (const auto &[key, value] : optional) {
        if (!value.isEmpty()) {
            payload.insert(QLatin1String(key), value);
        }
    }
    if (!track.coverFile.isEmpty()) {
        payload.insert("cover_url", _storage.coverUrl(origin, track.coverFile));
    }
    return payload;
}

const Track *ApiService::chooseNextTrack(const Location &location, std::optional<qint64> excluded,
                                         const QDateTime &now) const {
    DevState &state = _store.state();
    QList<qint64> source;
    if (const Playlist *playlist =
            location.selectedPlaylistId ? venuePlaylist(location, *location.selectedPlaylistId) : nullptr) {
        for (const PlaylistEntry &entry : playlist->entries) {
            if (!entry.isDisabled) {
                source.append(entry.trackId);
            }
        }
    } else {
        source = autoplayTrackIds(location, now);
    }
    QList<const Track *> candidates;
    for (qint64 id : source) {
        const Track *track = state.track(id);
        if (track && playable(*track)) {
            candidates.append(track);
        }
    }
    if (candidates.isEmpty()) {
        return nullptr;
    }

    const QList<PlayRecord> history = state.playHistory.value(location.id);
    QHash<qint64, QDateTime> lastPlayed;
    for (const PlayRecord &record : history) {
        lastPlayed.insert(record.trackId, record.startedAt);
    }
    // Ids are positive, so -1 stands for "none".
    const qint64 last = history.isEmpty() ? -1 : history.last().trackId;
    QList<const Track *> others;
    for (const Track *track : candidates) {
        if (track->id != excluded.value_or(-1) && track->id != last) {
            others.append(track);
        }
    }
    if (others.isEmpty()) {
        return candidates.first();
    }
    QList<const Track *> rested;
    const QDateTime cooldownStart = now.addSecs(-60LL * _config.sameTrackCooldownMinutes);
    for (const Track *track : others) {
        if (!lastPlayed.contains(track->id) || lastPlayed.value(track->id) < cooldownStart) {
            rested.append(track);
        }
    }
    if (!rested.isEmpty()) {
        return rested.at(QRandomGenerator::global()->bounded(int(rested.size())));
    }
    // Everything played lately: the one played longest ago.
    return *std::min_element(others.begin(), others.end(), [&](const Track *a, const Track *b) {
        return lastPlayed.value(a->id) < lastPlayed.value(b->id);
    });
}

Reply ApiService::nextTrack(const Request &request, Caller &caller) const {
    const Track *track = chooseNextTrack(caller.location, std::nullopt, QDateTime::currentDateTimeUtc());
    if (!track) {
        return notFound(QStringLiteral("No playable track in the current selection."));
    }
    return Reply::json(QJsonObject{{"track", trackPayload(*track, request.origin)}});
}

Reply ApiService::trackPlayback(const Request &request, qint64 trackId) const {
    const Track *track = _store.state().track(trackId);
    if (!track) {
        return notFound(QStringLiteral("Track not found."));
    }
    if (!playable(*track)) {
        return Reply::message(422, QStringLiteral("This track is not ready yet."));
    }
    return Reply::json(QJsonObject{{"track", trackPayload(*track, request.origin)}});
}

Reply ApiService::playStarted(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const Track *track = trackId ? _store.state().track(*trackId) : nullptr;
    if (trackId && (!track || !playable(*track))) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<PlayRecord> &history = _store.state().playHistory[caller.location.id];
    history.append(PlayRecord{track->id, now});
    if (history.size() > kPlayHistoryLimit) {
        history.remove(0, history.size() - kPlayHistoryLimit);
    }
    _store.changed();
    const Track *next = chooseNextTrack(caller.location, track->id, now);
    return Reply::json(QJsonObject{
        {"ok", true}, {"next_track", next ? QJsonValue(trackPayload(*next, request.origin)) : QJsonValue()}});
}

Reply ApiService::heartbeat(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const auto status = v.string("status", true);
    if (trackId && !_store.state().track(*trackId)) {
        v.invalid("track_id");
    }
    if (status && *status != QLatin1String("playing") && *status != QLatin1String("finished")) {
        v.invalid("status");
    }
    if (v.failed()) {
        return v.reply();
    }
    caller.location.lastHeartbeat =
        QJsonObject{{"track_id", *trackId}, {"status", *status}, {"at", isoNow()}};
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::sync(const Request &request, Caller &caller) {
    const QJsonObject input = request.input();
    Validator v(input);
    const auto trackId = v.integer("track_id", false);
    v.integer("position_seconds", true);
    const auto volume = v.number("volume", true, 0, 1);
    const auto playing = v.boolean("is_playing", true);
    const auto playlistId = v.integer("current_playlist_id", false);
    const auto title = v.string("current_track_title", false, 0, 500);
    if (const auto next = v.object("next_track", false); next && !integerValue(next->value("id"))) {
        v.fail("next_track.id", QStringLiteral("The next_track.id field must be an integer."));
    }
    if (v.failed()) {
        return v.reply();
    }
    const QJsonObject state{{"is_playing", *playing},
                            {"volume", *volume},
                            {"current_track_title", title ? QJsonValue(*title) : QJsonValue()},
                            {"current_track_id", nullable(trackId)},
                            {"current_playlist_id", nullable(playlistId)},
                            {"updated_at", isoNow()}};
    caller.location.remoteState = state;
    QJsonObject stored = input;
    stored.insert("received_at", state.value("updated_at"));
    caller.location.lastSync = stored;
    _store.changed();
    _broadcaster.publish(QStringLiteral("private-locations.%1.playback-state").arg(caller.location.id),
                         QStringLiteral("PlaybackStateUpdated"), QJsonObject{{"state", state}});
    return Reply::json(QJsonObject{{"ok", true}, {"state", state}});
}

Reply ApiService::remoteState(Caller &caller) const {
    const QJsonObject &state = caller.location.remoteState;
    return Reply::json(QJsonObject{{"state", state.isEmpty() ? QJsonValue() : QJsonValue(state)}});
}

// ---- remote commands ---------------------------------------------------------------------------

void ApiService::expireCommands(qint64 locationId) {
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-_config.playerCommandTtlSeconds);
    if (_store.state().commands.removeIf(
            [&](const RemoteCommand &c) { return c.locationId == locationId && c.createdAt < oldest; }) > 0) {
        _store.changed();
    }
}

namespace {
QJsonObject commandJson(const RemoteCommand &command) {
    return QJsonObject{{"id", command.id},
                       {"type", command.type},
                       {"payload", command.payload},
                       {"created_at", command.createdAt.toString(Qt::ISODateWithMs)}};
}
} // namespace

Reply ApiService::postCommand(const Request &request, Caller &caller) {
    const QJsonObject input = request.input();
    Validator v(input);
    const auto type = v.string("type", true);
    const auto payload = v.object("payload", false);
    if (type && !kCommandTypes.contains(*type)) {
        v.invalid("type");
    }
    if (v.failed()) {
        return v.reply();
    }
    // The payload's keys are checked as "payload.{key}", as Laravel names nested fields.
    const QJsonObject payloadObject = payload.value_or(QJsonObject());
    QJsonObject nested;
    for (auto it = payloadObject.begin(); it != payloadObject.end(); ++it) {
        nested.insert(QStringLiteral("payload.") + it.key(), it.value());
    }
    Validator p(nested);
    if (*type == QLatin1String("set_volume")) {
        p.number("payload.volume", true, 0, 1);
    } else if (*type == QLatin1String("set_playlist")) {
        const auto id = p.integer("payload.playlist_id", false);
        if (id && !venuePlaylist(caller.location, *id)) {
            p.invalid("payload.playlist_id");
        }
    } else if (*type == QLatin1String("play_track")) {
        const auto trackId = p.integer("payload.track_id", true);
        const Track *track = trackId ? _store.state().track(*trackId) : nullptr;
        if (trackId && (!track || !playable(*track))) {
            p.invalid("payload.track_id");
        }
        const auto resumeId = p.integer("payload.resume_playlist_id", false);
        if (resumeId && !venuePlaylist(caller.location, *resumeId)) {
            p.invalid("payload.resume_playlist_id");
        }
    }
    if (p.failed()) {
        return p.reply();
    }
    DevState &state = _store.state();
    expireCommands(caller.location.id);
    const RemoteCommand command{state.nextCommandId++, caller.location.id, *type, payloadObject,
                                QDateTime::currentDateTimeUtc()};
    state.commands.append(command);
    _store.changed();
    const QJsonObject json = commandJson(command);
    _broadcaster.publish(QStringLiteral("private-locations.%1.player-commands").arg(caller.location.id),
                         QStringLiteral("RemotePlayerCommand"), json);
    return Reply::json(QJsonObject{{"command", json}}, 201);
}

Reply ApiService::pendingCommands(Caller &caller) {
    expireCommands(caller.location.id);
    QJsonArray commands;
    for (const RemoteCommand &command : _store.state().commands) {
        if (command.locationId == caller.location.id) {
            commands.append(commandJson(command));
        }
    }
    return Reply::json(QJsonObject{{"commands", commands}});
}

Reply ApiService::ackCommands(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto ids = v.array("ids", true);
    QSet<qint64> acked;
    for (const QJsonValue &id : ids.value_or(QJsonArray())) {
        if (const auto number = integerValue(id)) {
            acked.insert(*number);
        } else {
            v.fail("ids", QStringLiteral("The ids field must contain integers only."));
            break;
        }
    }
    if (v.failed()) {
        return v.reply();
    }
    // Ids that are gone already (acknowledged twice, or expired) are fine.
    const auto removed = _store.state().commands.removeIf(
        [&](const RemoteCommand &c) { return c.locationId == caller.location.id && acked.contains(c.id); });
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"acknowledged", int(removed)}});
}

// ---- playlist management -----------------------------------------------------------------------

Reply ApiService::reorder(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackIds = v.array("track_ids", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    QList<PlaylistEntry> reordered;
    for (const QJsonValue &value : *trackIds) {
        const auto id = integerValue(value);
        const qsizetype index = id ? playlist->entryIndex(*id) : -1;
        if (index < 0 ||
            std::any_of(reordered.begin(), reordered.end(), [&](auto &e) { return e.trackId == *id; })) {
            break;
        }
        reordered.append(playlist->entries[index]);
    }
    if (reordered.size() != playlist->entries.size() || trackIds->size() != playlist->entries.size()) {
        v.fail("track_ids",
               QStringLiteral("The track ids must list every track of the playlist exactly once."));
        return v.reply();
    }
    playlist->entries = reordered;
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::setEntryDisabled(const Request &request, Caller &caller, bool disabled) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    } else if (playlist && trackId && !playlist->hasTrack(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    playlist->entries[playlist->entryIndex(*trackId)].isDisabled = disabled;
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::favorite(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const auto favorite = v.boolean("is_favorite", true);
    if (trackId && !_store.state().track(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    if (*favorite) {
        caller.location.favoriteTrackIds.insert(*trackId);
    } else {
        caller.location.favoriteTrackIds.remove(*trackId);
    }
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"is_favorite", *favorite}});
}

Reply ApiService::attach(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (trackId && !_store.state().track(*trackId)) {
        v.invalid("track_id");
    } else if (playlist && trackId && playlist->hasTrack(*trackId)) {
        v.fail("track_id", QStringLiteral("The track is already in this playlist."));
    }
    if (v.failed()) {
        return v.reply();
    }
    playlist->entries.append(PlaylistEntry{*trackId, false});
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::detach(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    } else if (playlist && trackId && !playlist->hasTrack(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    playlist->entries.removeAt(playlist->entryIndex(*trackId));
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::search(const Request &request, Caller &caller) const {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto query = v.string("q", false, 0, 100);
    const Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    const QString needle = query.value_or(QString()).trimmed();
    QList<const Track *> found;
    for (const Track &track : _store.state().tracks) {
        const bool matches = needle.isEmpty() || track.title.contains(needle, Qt::CaseInsensitive) ||
                             track.author.contains(needle, Qt::CaseInsensitive) ||
                             track.genreLabel.contains(needle, Qt::CaseInsensitive) ||
                             track.moodLabel.contains(needle, Qt::CaseInsensitive);
        if (matches && !playlist->hasTrack(track.id)) {
            found.append(&track);
        }
    }
    std::sort(found.begin(), found.end(), [](const Track *a, const Track *b) { return a->title < b->title; });
    QJsonArray tracks;
    for (const Track *track : found.mid(0, 50)) {
        tracks.append(trackRow(*track, caller.location, false));
    }
    return Reply::json(QJsonObject{{"tracks", tracks}});
}

Reply ApiService::savePlaylist(const Request &request, Caller &caller, std::optional<qint64> playlistId) {
    DevState &state = _store.state();
    Playlist *existing = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !existing) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    Validator v(request.input());
    const auto name = v.string("name", true);
    const auto autoPlayback = v.boolean("use_in_auto_playback", false);
    const auto sortIndex = v.integer("sort_index", false);
    const QHash<QString, UploadedFile> files = request.files();
    const UploadedFile cover = files.value(QStringLiteral("cover"));
    const QString coverSuffix = imageSuffix(cover.bytes);
    if (files.contains(QStringLiteral("cover"))) {
        if (coverSuffix.isEmpty() || QImage::fromData(cover.bytes).isNull()) {
            v.fail("cover", QStringLiteral("The cover field must be an image."));
        } else if (cover.bytes.size() > kMaxCoverBytes) {
            v.fail("cover", QStringLiteral("The cover field must not be greater than 5120 kilobytes."));
        }
    }
    if (v.failed()) {
        return v.reply();
    }

    Playlist created;
    Playlist &playlist = existing ? *existing : created;
    if (!existing) {
        created.id = state.nextPlaylistId++;
        created.locationId = caller.location.id;
    }
    playlist.name = name->trimmed();
    if (autoPlayback) {
        playlist.useInAutoPlayback = *autoPlayback;
    }
    if (v.present("sort_index")) {
        playlist.sortIndex = sortIndex;
    }
    if (!coverSuffix.isEmpty()) {
        const QString fileName = QStringLiteral("upload-%1-%2.%3")
                                     .arg(playlist.id)
                                     .arg(QString::fromLatin1(randomHex(6)), coverSuffix);
        QDir().mkpath(_storage.uploadDir());
        QFile file(_storage.coverPath(fileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(cover.bytes) != cover.bytes.size()) {
            return Reply::message(500, QStringLiteral("The cover could not be stored."));
        }
        if (playlist.coverFile.startsWith(QLatin1String("upload-"))) {
            QFile::remove(_storage.coverPath(playlist.coverFile));
        }
        playlist.coverFile = fileName;
    }
    if (!existing) {
        state.playlists.append(created);
    }
    _store.changed();
    const Playlist &saved = existing ? *existing : state.playlists.last();
    return Reply::json(QJsonObject{{"playlist", playlistJson(saved, caller.location, request.origin)}},
                       existing ? 200 : 201);
}

Reply ApiService::deletePlaylist(Caller &caller, qint64 playlistId) {
    DevState &state = _store.state();
    const Playlist *playlist = venuePlaylist(caller.location, playlistId);
    if (!playlist) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    if (playlist->coverFile.startsWith(QLatin1String("upload-"))) {
        QFile::remove(_storage.coverPath(playlist->coverFile));
    }
    state.playlists.removeIf([&](const Playlist &p) { return p.id == playlistId; });
    if (caller.location.selectedPlaylistId == playlistId) {
        caller.location.selectedPlaylistId.reset(); // the venue falls back to autoplay
    }
    _store.changed();
    return Reply::message(200, QStringLiteral("Playlist deleted."));
}

// ---- logins ------------------------------------------------------------------------------------

Reply ApiService::locationUsers(Caller &caller) const {
    QJsonArray users;
    for (const User &user : _store.state().users) {
        if (user.locationId == caller.location.id) {
            users.append(QJsonObject{{"id", user.id}, {"login", user.login}, {"role", user.role}});
        }
    }
    return Reply::json(QJsonObject{{"users", users}});
}

Reply ApiService::changePassword(const Request &request, User &user) {
    Validator v(request.input());
    const auto password = v.string("password", true, 8, 255);
    if (v.failed()) {
        return v.reply();
    }
    user.password = PasswordHash::create(*password);
    _store.changed();
    qInfo("🔑 password changed · %s", qPrintable(user.login));
    return Reply::message(200, QStringLiteral("Password updated."));
}

// ---- realtime ----------------------------------------------------------------------------------

Reply ApiService::authorizeChannel(const Request &request, Caller &caller) const {
    Validator v(request.input());
    const auto socketId = v.string("socket_id", true);
    const auto channel = v.string("channel_name", true);
    static const QRegularExpression socketShape(QStringLiteral(R"(^\d+\.\d+$)"));
    if (socketId && !socketShape.match(*socketId).hasMatch()) {
        v.invalid("socket_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    static const QRegularExpression venueChannel(
        QStringLiteral(R"(^private-locations\.(\d+)\.(player-commands|playback-state)$)"));
    const auto match = venueChannel.match(*channel);
    if (!match.hasMatch() || match.captured(1).toLongLong() != caller.location.id) {
        return forbidden(QStringLiteral("This login may not listen to that channel."));
    }
    return Reply::json(
        QJsonObject{{"auth", QString::fromLatin1(channelAuthorization(_realtimeApp, *socketId, *channel))}});
}

} // namespace devserver
