#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// Where the bearer token of the sign-in is kept.
class TokenStore {
public:
    virtual ~TokenStore() = default;
    // The token, or nothing when none is stored or it is blank.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<void> write(QString token) = 0;
    virtual QCoro::Task<void> clear() = 0;
};

// The token in the platform's protected storage for secrets (Credential Manager on Windows,
// the Secret Service on Linux), under the name "sanctum_token". A token that an older version
// left in the preference store is moved into it on the first read.
//
// When the protected storage cannot be used, or does not answer within `answerTimeout` (a locked
// keyring waits for an unlock dialog that nobody may answer on a venue box), the token is kept in
// memory for this run only (one warning is logged); it is never written to the preference store
// or to a log. Once read or written, the token is answered from memory: the storage is asked once
// a run, not on every request.
class ProtectedTokenStore final : public TokenStore {
public:
    static constexpr std::chrono::seconds kDefaultAnswerTimeout{5};

    explicit ProtectedTokenStore(QString service = QStringLiteral("Orvanta"),
                                 std::chrono::milliseconds answerTimeout = kDefaultAnswerTimeout);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString token) override;
    QCoro::Task<void> clear() override;

    bool usesMemoryFallback() const { return _storageUnavailable; }

private:
    enum class Result { Ok, NotFound, Unavailable };
    QCoro::Task<Result> readSecret(QString *out);
    QCoro::Task<void> writeSecret(const QString &token);
    QCoro::Task<void> deleteSecret();
    void fallBackToMemory(const QString &reason);

    QString _service;
    std::chrono::milliseconds _answerTimeout;
    bool _storageUnavailable = false;
    // _memoryToken is what the storage holds, once read or written. Every request carries the
    // token, and each lookup through libsecret keeps some 0.9 KB for good.
    bool _known = false;
    std::optional<QString> _memoryToken;
};

std::unique_ptr<TokenStore> createTokenStore();
