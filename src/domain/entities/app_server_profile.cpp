/*
 * Turns a server profile into JSON and back, and judges whether one profile may replace another.
 * Reading fills gaps with defaults and normalizes the text, so the comparison works on cleaned
 * values. That comparison checks API origin, realtime host and realtime scheme in turn and returns
 * the first objection as a clause to be set into a longer sentence.
 */
#include "app_server_profile.h"

#include "json_fields.h"

#include "core/build_config.h"
#include "core/url_origin.h"

#include <limits>

using namespace json_fields;

// Trimming comes first, since a blank after the slash would hide it. Only one slash goes: "host//"
// becomes "host/".
QString AppServerProfile::normalizeApiBase(const QString &text) {
    QString result = text.trimmed();
    if (result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

std::optional<QString> AppServerProfile::unsafeChangeFrom(const AppServerProfile &saved) const {
    const QUrl from(saved.apiBaseUrl);
    const QUrl to(apiBaseUrl);
    if (!sameOrigin(to, from)) {
        return QStringLiteral("it moves the API from %1 to %2").arg(originText(from), originText(to));
    }
    // Blank realtime settings stand for the defaults (the build's host, https).
    const auto host = [](const QString &text) { return text.isEmpty() ? defaultRealtimeHost() : text; };
    // Both sides are resolved before comparing, so going from a blank host to the default one
    // spelled out is no change.
    if (host(realtimeHost).compare(host(saved.realtimeHost), Qt::CaseInsensitive) != 0) {
        return QStringLiteral("it moves the realtime server from %1 to %2")
            .arg(host(saved.realtimeHost), host(realtimeHost));
    }
    const auto secure = [](const QString &scheme) {
        return scheme.isEmpty() || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    };
    // Only a downgrade is refused: https to http gives a reason, while http to http or http to
    // https gives none.
    if (secure(saved.realtimeScheme) && !secure(realtimeScheme)) {
        return QStringLiteral("it takes the realtime server from https to %1").arg(realtimeScheme);
    }
    return std::nullopt;
}

AppServerProfile AppServerProfile::fromJson(const QJsonObject &json) {
    AppServerProfile profile;
    const std::optional<QString> id = optionalString(json, QLatin1StringView("id"));
    profile.id = id.value_or(QStringLiteral("unknown"));
    // Falls back on the id as read, not on profile.id, so a record with neither key is named
    // "Server" rather than "unknown".
    profile.name =
        optionalString(json, QLatin1StringView("name")).value_or(id.value_or(QStringLiteral("Server")));
    profile.apiBaseUrl =
        normalizeApiBase(optionalString(json, QLatin1StringView("api_base_url")).value_or(QString()));
    profile.realtimeHost =
        optionalString(json, QLatin1StringView("realtime_host")).value_or(QString()).trimmed();
    // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    const qint64 port = optionalInt(json, QLatin1StringView("realtime_port")).value_or(443);
    profile.realtimePort = static_cast<int>(
        std::clamp<qint64>(port, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // The default covers only a missing or null key; a blank value is trimmed to empty, which
    // unsafeChangeFrom counts as https.
    profile.realtimeScheme = optionalString(json, QLatin1StringView("realtime_scheme"))
                                 .value_or(QStringLiteral("https"))
                                 .trimmed();
    profile.authPath = optionalString(json, QLatin1StringView("auth_path"))
                           .value_or(QStringLiteral("broadcasting/auth"))
                           .trimmed();
    return profile;
}

// Writes the keys fromJson reads, empty values included; a key renamed on one side only would be
// read back as its default.
OrderedJsonObject AppServerProfile::toJson() const {
    OrderedJsonObject json;
    json.insert(QStringLiteral("id"), id)
        .insert(QStringLiteral("name"), name)
        .insert(QStringLiteral("api_base_url"), apiBaseUrl)
        .insert(QStringLiteral("realtime_host"), realtimeHost)
        .insert(QStringLiteral("realtime_port"), realtimePort)
        .insert(QStringLiteral("realtime_scheme"), realtimeScheme)
        .insert(QStringLiteral("auth_path"), authPath);
    return json;
}
