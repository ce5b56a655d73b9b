#pragma once

#include "domain/entities/login_app_role.h"
#include "domain/entities/login_response.h"

#include <QString>

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

// Sign-in, sign-out and the feedback form.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    // Signs in and stores token, granted role and the active server; stores nothing on failure.
    virtual QCoro::Task<LoginResponse> login(LoginAppRole role, QString login, QString password) = 0;
    // Revokes the token on the server (failures ignored), then forgets it locally.
    virtual QCoro::Task<void> logout() = 0;
    virtual QCoro::Task<bool> hasToken() = 0;
    // The server's confirmation text.
    virtual QCoro::Task<QString> sendFeedback(QString email, QString message, QString name) = 0;
};

// Signs out; the reason when that failed (a stored token that could not be removed), in which case
// the caller is still signed in.
inline QCoro::Task<std::optional<QString>> logoutReportingFailure(AuthRepository &auth) {
    try {
        co_await auth.logout();
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}
