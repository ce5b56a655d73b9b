/*
 * Turns a server profile into JSON and back. Reading goes through the json_fields readers, so a
 * missing or null key takes a default while a key of another type throws. Base URL, host, scheme
 * and auth path are trimmed on reading but written as they stand.
 */
#include "app_server_profile.h"

#include "json_fields.h"

#include <limits>

using namespace json_fields;

QString AppServerProfile::normalizeApiBase(const QString &text) {
    QString result = text.trimmed();
    // The trim comes first, since a blank after the slash would hide it; "host// " becomes
    // "host/".
    if (result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

AppServerProfile AppServerProfile::fromJson(const QJsonObject &json) {
    AppServerProfile profile;
    const std::optional<QString> id = optionalString(json, QLatin1StringView("id"));
    profile.id = id.value_or(QStringLiteral("unknown"));
    // Falls back on the id as read, not on the substituted "unknown": without both keys the id is
    // "unknown" and the name "Server".
    profile.name =
        optionalString(json, QLatin1StringView("name")).value_or(id.value_or(QStringLiteral("Server")));
    profile.apiBaseUrl =
        normalizeApiBase(optionalString(json, QLatin1StringView("api_base_url")).value_or(QString()));
    profile.realtimeHost =
        optionalString(json, QLatin1StringView("realtime_host")).value_or(QString()).trimmed();
    const qint64 port = optionalInt(json, QLatin1StringView("realtime_port")).value_or(443);
    // The clamp keeps a number beyond int from wrapping in the cast; 3000000000 becomes
    // 2147483647.
    profile.realtimePort = static_cast<int>(
        std::clamp<qint64>(port, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    profile.realtimeScheme = optionalString(json, QLatin1StringView("realtime_scheme"))
                                 .value_or(QStringLiteral("https"))
                                 .trimmed();
    profile.authPath = optionalString(json, QLatin1StringView("auth_path"))
                           .value_or(QStringLiteral("broadcasting/auth"))
                           .trimmed();
    return profile;
}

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
