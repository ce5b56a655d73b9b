#pragma once

#include "core/build_config.h"
#include "domain/entities/app_server_profile.h"

#include <QList>

#include <qcoro/qcorotask.h>

// The deployments the app may talk to, in the order the service lists them.
struct AppServersCatalog {
    QList<AppServerProfile> profiles;

    // Asks the deployment at `origin` (the default one in the product) for its list, 3 s at
    // most from the request to the last byte, 64 KiB at most; every failure, and a list with no
    // usable profile, gives `embedded()`. Never fails, shows and logs nothing.
    static QCoro::Task<AppServersCatalog> bootstrap(QString origin = defaultServerOrigin());
    // The built-in profile alone.
    static AppServersCatalog embedded();
    // The built-in profile's settings for the deployment at `origin`.
    static AppServerProfile builtInProfile(const QString &origin);
    // The catalogue in an answer of GET /public/app-servers; `embedded()` when it has none.
    // Throws PayloadFormatError on a wrongly typed entry.
    static AppServersCatalog fromAnswer(const QJsonValue &answer);
};
