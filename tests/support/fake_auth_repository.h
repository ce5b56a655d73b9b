#pragma once

#include "domain/repositories/auth_repository.h"

#include <optional>
#include <stdexcept>

// An AuthRepository for the role screens: signed in, and counting sign-outs.
class FakeAuthRepository final : public AuthRepository {
public:
    int logouts = 0;
    // Logging out fails with this error (as when the stored token cannot be removed).
    std::optional<std::runtime_error> logoutFailure;
    QCoro::Task<LoginResponse> login(LoginAppRole, QString, QString) override {
        throw std::logic_error("not used");
    }
    QCoro::Task<void> logout() override {
        ++logouts;
        if (logoutFailure) {
            throw *logoutFailure;
        }
        co_return;
    }
    QCoro::Task<bool> hasToken() override { co_return true; }
    QCoro::Task<QString> sendFeedback(QString, QString, QString) override { co_return QString(); }
};
