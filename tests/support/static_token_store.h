#pragma once

#include "data/token_store.h"

// A token store in memory, for tests that need a signed-in API client without a keyring.
class StaticTokenStore final : public TokenStore {
public:
    explicit StaticTokenStore(std::optional<QString> token = std::nullopt)
        : _token(std::move(token)) {}

    QCoro::Task<std::optional<QString>> read() override { co_return _token; }
    QCoro::Task<void> write(QString token) override {
        _token = std::move(token);
        co_return;
    }
    QCoro::Task<void> clear() override {
        _token.reset();
        co_return;
    }

private:
    std::optional<QString> _token;
};
