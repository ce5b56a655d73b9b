/*
 * Asks a deployment for its list of servers and turns the JSON answer into profiles. The request
 * goes out through a short-lived client of its own, with no interceptors added, and the answer is
 * read by the same parser that tests its shape. Each step that finds nothing usable falls back to
 * the single built-in profile, so the catalogue handed back holds at least one entry.
 */
#include "app_server_directory.h"

#include "http_client.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace std::chrono_literals;

AppServerProfile AppServersCatalog::builtInProfile(const QString &origin) {
    AppServerProfile profile;
    profile.id = QStringLiteral("server-1");
    profile.name = QStringLiteral("Server 1");
    profile.apiBaseUrl = AppServerProfile::normalizeApiBase(origin);
    profile.realtimeHost = defaultRealtimeHost();
    profile.realtimePort = 443;
    profile.realtimeScheme = QStringLiteral("https");
    profile.authPath = QStringLiteral("broadcasting/auth");
    return profile;
}

AppServersCatalog AppServersCatalog::embedded() {
    return AppServersCatalog{{builtInProfile(defaultServerOrigin())}};
}

AppServersCatalog AppServersCatalog::fromAnswer(const QJsonValue &answer) {
    if (!answer.isObject()) {
        return embedded();
    }
    const QJsonValue servers = answer.toObject().value(QStringLiteral("servers"));
    if (!servers.isArray()) {
        return embedded();
    }
    AppServersCatalog catalog;
    for (const QJsonValue &element : servers.toArray()) {
        if (!element.isObject()) {
            continue;
        }
        // An entry that is no object is skipped, but a wrongly typed field throws here and ends
        // the whole list.
        AppServerProfile profile = AppServerProfile::fromJson(element.toObject());
        if (!profile.apiBaseUrl.isEmpty()) {
            catalog.profiles.append(std::move(profile));
        }
    }
    return catalog.profiles.isEmpty() ? embedded() : catalog;
}

QCoro::Task<AppServersCatalog> AppServersCatalog::bootstrap(QString origin) {
    HttpClientOptions options;
    options.baseUrl = AppServerProfile::normalizeApiBase(origin) + QStringLiteral("/api");
    options.deadline = 3s;
    // A few hundred profiles.
    options.maxBodyBytes = 64 * 1024;
    options.defaultHeaders = {{"Accept", "application/json"}};
    HttpClient client(options);
    // The parsing sits inside the try as well, so one wrongly typed entry gives the built-in
    // profile, not a partial list.
    try {
        const HttpResponse response = co_await client.get(QStringLiteral("/public/app-servers"));
        co_return fromAnswer(response.data);
    } catch (const std::exception &) {
        co_return embedded();
    }
}
