/*
 * Implements AuthRepository on top of an ApiClient, with no state but the pointer to it.
 */
#pragma once

#include "domain/repositories/auth_repository.h"

class ApiClient;

class AuthRepositoryImpl final : public AuthRepository {
public:
    /* The client is not owned and must outlive this object. */
    explicit AuthRepositoryImpl(ApiClient *api)
        : _api(api) {}

    QCoro::Task<LoginResponse> login(LoginAppRole role, QString login, QString password) override;
    QCoro::Task<void> logout() override;
    QCoro::Task<bool> hasToken() override;
    QCoro::Task<QString> sendFeedback(QString email, QString message, QString name) override;

private:
    ApiClient *_api;
};
