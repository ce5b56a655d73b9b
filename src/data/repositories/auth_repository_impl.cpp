/*
 * Signs in and out through the ApiClient and stores what a sign-in yields: token, app role and
 * active server.
 */
#include "auth_repository_impl.h"

#include "data/api_client.h"
#include "data/app_role_store.h"
#include "data/server_session_store.h"

QCoro::Task<LoginResponse> AuthRepositoryImpl::login(LoginAppRole role, QString login, QString password) {
    LoginResponse response = co_await _api->login(role, std::move(login), std::move(password));
    // An exception from the login skips everything below, so nothing is stored then.
    co_await _api->saveToken(response.token);
    AppRoleStore::write(response.appRole);
    if (const auto server = activeServer()) {
        ServerSessionStore::save(*server);
    }
    co_return response;
}

QCoro::Task<void> AuthRepositoryImpl::logout() {
    // The server call comes first, before the stored token is cleared.
    co_await _api->revokeTokenOnServer();
    co_await _api->clearToken();
}

QCoro::Task<bool> AuthRepositoryImpl::hasToken() {
    const std::optional<QString> token = co_await _api->tokenStore().read();
    // An empty token counts as none.
    co_return token.has_value() && !token->isEmpty();
}

QCoro::Task<QString> AuthRepositoryImpl::sendFeedback(QString email, QString message, QString name) {
    return _api->sendFeedback(std::move(email), std::move(message), std::move(name));
}
