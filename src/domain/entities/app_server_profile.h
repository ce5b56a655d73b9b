#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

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

    bool operator==(const AppServerProfile &) const = default;
};
