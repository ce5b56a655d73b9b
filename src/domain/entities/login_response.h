#pragma once

#include <QJsonObject>
#include <QString>

// The answer of POST /auth/login.
struct LoginResponse {
    QString token;
    // The role the server grants.
    QString appRole = QStringLiteral("player");

    static LoginResponse fromJson(const QJsonObject &json);
};
