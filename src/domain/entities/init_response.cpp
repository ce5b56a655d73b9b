/*
 * Decodes the init answer and derives from it what the drawer shows and how long timers run.
 * InitResponse::fromJson walks the top-level keys and hands nested objects to the fromJson of
 * their own type, so a bad required key deep inside throws and no partly filled result gets out.
 * Location and config must be present, while user, playlist, playback mode and realtime may be
 * missing. drawerPlaylistsForInit works on the finished result and serverPeriodOr on a plain
 * number of seconds, so neither touches JSON.
 */
#include "init_response.h"

#include "json_fields.h"
#include "payload_format_error.h"

#include <algorithm>
#include <limits>

using namespace json_fields;

namespace {

// Limits a port to 0 and up, within what the cast to int can hold: -5 becomes 0, 3000000000
// becomes 2147483647.
int clampedPort(qint64 port) {
    return static_cast<int>(std::clamp<qint64>(port, 0, std::numeric_limits<int>::max()));
}

// Tries three formats in turn and gives nothing when none fits, so an unreadable date counts as no
// date instead of failing the whole payload. A value that isn't text has already thrown in
// optionalString by then.
std::optional<QDateTime> lenientDateTime(const std::optional<QString> &text) {
    if (!text) {
        return std::nullopt;
    }
    QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    }
    if (!parsed.isValid()) {
        // "2026-01-31 18:00:00", the form Laravel writes by default.
        parsed = QDateTime::fromString(text->trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

} // namespace

RealtimeConfig RealtimeConfig::fromJson(const QJsonObject &json) {
    RealtimeConfig config;
    config.key = optionalString(json, QLatin1StringView("key")).value_or(QString());
    config.host = optionalString(json, QLatin1StringView("host")).value_or(QString());
    config.port = clampedPort(optionalInt(json, QLatin1StringView("port")).value_or(443));
    config.scheme = optionalString(json, QLatin1StringView("scheme")).value_or(QStringLiteral("https"));
    config.authPath =
        optionalString(json, QLatin1StringView("auth_path")).value_or(QStringLiteral("broadcasting/auth"));
    return config;
}

CurrentUserPayload CurrentUserPayload::fromJson(const QJsonObject &json) {
    CurrentUserPayload user;
    user.id = requireInt(json, QLatin1StringView("id"));
    user.login = optionalString(json, QLatin1StringView("login")).value_or(QString());
    return user;
}

CompanyPayload CompanyPayload::fromJson(const QJsonObject &json) {
    CompanyPayload company;
    company.id = requireInt(json, QLatin1StringView("id"));
    company.name = requireString(json, QLatin1StringView("name"));
    return company;
}

LocationPayload LocationPayload::fromJson(const QJsonObject &json) {
    LocationPayload location;
    location.id = requireInt(json, QLatin1StringView("id"));
    location.name = requireString(json, QLatin1StringView("name"));
    location.restrictManage = optionalBool(json, QLatin1StringView("restrict_manage")).value_or(false);
    location.accessEndsAt = lenientDateTime(optionalString(json, QLatin1StringView("access_ends_at")));
    location.timezone = requireString(json, QLatin1StringView("timezone"));
    location.isActive = requireBool(json, QLatin1StringView("is_active"));
    // An error raised in here names the inner key alone, so a company without a name reports
    // `name`, just as a location without one does.
    location.company = CompanyPayload::fromJson(requireObject(json, QLatin1StringView("company")));
    return location;
}

AppConfigPayload AppConfigPayload::fromJson(const QJsonObject &json) {
    AppConfigPayload config;
    // These fallbacks repeat the member defaults in the header, and for a missing key the ones
    // here win, so the two must change together.
    config.heartbeatIntervalSeconds =
        optionalInt(json, QLatin1StringView("heartbeat_interval_seconds")).value_or(30);
    config.playerStatePushIntervalSeconds =
        optionalInt(json, QLatin1StringView("player_state_push_interval_seconds")).value_or(3);
    config.playerOnlineGreenSeconds =
        optionalInt(json, QLatin1StringView("player_online_green_seconds")).value_or(30);
    config.playerOnlineYellowSeconds =
        optionalInt(json, QLatin1StringView("player_online_yellow_seconds")).value_or(60);
    // The keys from here on have no default: an empty optional tells the caller that the server
    // set nothing.
    config.signedUrlTtlMinutes = optionalInt(json, QLatin1StringView("signed_url_ttl_minutes"));
    config.sameTrackCooldownMinutes = optionalInt(json, QLatin1StringView("same_track_cooldown_minutes"));
    config.playerSyncPollSeconds = optionalInt(json, QLatin1StringView("player_sync_poll_seconds"));
    config.controllerStatePollSeconds = optionalInt(json, QLatin1StringView("controller_state_poll_seconds"));
    config.playerCommandTtlSeconds = optionalInt(json, QLatin1StringView("player_command_ttl_seconds"));
    return config;
}

PlaylistOption PlaylistOption::fromJson(const QJsonObject &json) {
    PlaylistOption option;
    option.isAuto = optionalBool(json, QLatin1StringView("is_auto")).value_or(false);
    option.id = optionalInt(json, QLatin1StringView("id"));
    option.name = optionalString(json, QLatin1StringView("name")).value_or(QString());
    option.selected = optionalBool(json, QLatin1StringView("selected")).value_or(false);
    // Read flexibly, so 4 and "4" both give 4, and text that isn't a number gives nothing instead
    // of throwing.
    option.sortIndex = optionalFlexibleInt(json.value(QLatin1StringView("sort_index")));
    return option;
}

InitResponse InitResponse::fromJson(const QJsonObject &json) {
    InitResponse init;
    // These two fall back to their defaults also when they hold another type.
    const QJsonValue appRole = json.value(QLatin1StringView("app_role"));
    init.appRole = appRole.isString() ? appRole.toString() : QStringLiteral("player");
    const QJsonValue currentUser = json.value(QLatin1StringView("current_user"));
    // Any other type counts as no user, but an object without a numeric `id` throws.
    if (currentUser.isObject()) {
        init.currentUser = CurrentUserPayload::fromJson(currentUser.toObject());
    }
    init.location = LocationPayload::fromJson(requireObject(json, QLatin1StringView("location")));
    init.config = AppConfigPayload::fromJson(requireObject(json, QLatin1StringView("config")));
    const QJsonValue playlist = json.value(QLatin1StringView("playlist"));
    // Stricter than `current_user`: a missing or null playlist is accepted, any other non-object
    // stops the decoding.
    if (playlist.isObject()) {
        init.playlist = PlaylistPayload::fromJson(playlist.toObject());
    } else if (!playlist.isUndefined() && !playlist.isNull()) {
        throw PayloadFormatError(QStringLiteral("`playlist` must be an object or null"));
    }
    const QJsonValue playbackMode = json.value(QLatin1StringView("playback_mode"));
    if (playbackMode.isString()) {
        init.playbackMode = playbackMode.toString();
    }
    init.playlists = readObjectList<PlaylistOption>(json.value(QLatin1StringView("playlists")));
    const QJsonValue realtime = json.value(QLatin1StringView("realtime"));
    // An object lacking `key` still gives a config, with an empty key; without an object there is
    // no config at all.
    if (realtime.isObject()) {
        init.realtime = RealtimeConfig::fromJson(realtime.toObject());
    }
    return init;
}

QList<PlaylistOption> drawerPlaylistsForInit(const std::optional<InitResponse> &init) {
    if (!init) {
        return {};
    }
    if (!init->playlists.isEmpty()) {
        return init->playlists;
    }
    if (!init->playlist) {
        return {};
    }
    const PlaylistPayload &playlist = *init->playlist;
    PlaylistOption entry;
    entry.name = playlist.name;
    entry.selected = true;
    // An absent mode compares unequal to "auto", so a playlist with id 7 and no mode gives an
    // entry with id 7. Mode "auto" with id 7 gives an auto entry that carries no id.
    if (playlist.mode != QLatin1String("auto") && playlist.id) {
        entry.id = playlist.id;
    } else {
        entry.isAuto = true;
    }
    return {entry};
}

std::chrono::seconds serverPeriodOr(qint64 seconds, std::chrono::seconds fallback) {
    // QTimer counts in int milliseconds.
    constexpr qint64 longestTimerSeconds = std::numeric_limits<int>::max() / 1000;
    // The limit is 2147483 seconds, so 3000000 is cut to 2147483, which still fits int as
    // milliseconds. The fallback is returned as given, without that cut.
    return seconds > 0 ? std::chrono::seconds(std::min(seconds, longestTimerSeconds)) : fallback;
}
