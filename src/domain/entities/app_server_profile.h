#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One deployment of the service: where its HTTP API and its realtime server live.
struct AppServerProfile {
    QString id;
    QString name;
    // Origin of the deployment, without "/api" and without a trailing slash.
    QString apiBaseUrl;
    QString realtimeHost;
    int realtimePort = 443;
    QString realtimeScheme;
    QString authPath;

    // Fails with PayloadFormatError when a key holds a value of the wrong type.
    static AppServerProfile fromJson(const QJsonObject &json);
    OrderedJsonObject toJson() const;

    // Trims surrounding blanks, then removes one trailing "/".
    static QString normalizeApiBase(const QString &text);

    // Why this profile may not take the place of `saved`, the one the user signed in with: it
    // moves the API to another origin or the realtime server to another host, or it drops TLS
    // for the realtime server. Nothing when it may.
    std::optional<QString> unsafeChangeFrom(const AppServerProfile &saved) const;

    bool operator==(const AppServerProfile &) const = default;
};
