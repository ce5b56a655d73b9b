#pragma once

#include "data/token_store.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

// A token store that keeps the token in memory, for tests that do not need the Secret Service.
class MemoryTokenStore final : public TokenStore {
public:
    explicit MemoryTokenStore(std::optional<QString> token = std::nullopt)
        : _token(std::move(token)) {}

    QCoro::Task<std::optional<QString>> read() override {
        if (_readDelay.count() > 0) {
            co_await QCoro::sleepFor(_readDelay);
        }
        if (!_token || _token->trimmed().isEmpty()) {
            co_return std::nullopt;
        }
        // A copy: QCoro 0.8 would move from a member handed to co_return.
        co_return std::optional<QString>(_token);
    }
    QCoro::Task<void> write(QString token) override {
        _token = std::move(token);
        co_return;
    }
    QCoro::Task<void> clear() override {
        _token.reset();
        co_return;
    }

    // What the store holds now, and a way to change it behind the client's back.
    const std::optional<QString> &token() const { return _token; }
    void setToken(std::optional<QString> token) { _token = std::move(token); }
    // A slow protected storage: every read answers this much later.
    void setReadDelay(std::chrono::milliseconds delay) { _readDelay = delay; }

private:
    std::optional<QString> _token;
    std::chrono::milliseconds _readDelay{0};
};
