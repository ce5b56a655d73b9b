#pragma once

#include <QByteArray>

namespace devserver {

// Random bytes from the system's cryptographic source, as lower-case hex.
QByteArray randomHex(int bytes);

// Lower-case hex HMAC-SHA256 of `message` under `secret`.
QByteArray hmacSha256Hex(const QByteArray &secret, const QByteArray &message);

QByteArray sha256Hex(const QByteArray &data);

// Compares without an early exit, so the time taken does not tell how much matched.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

// Password storage: PBKDF2-HMAC-SHA256 with a per-login random salt.
struct PasswordHash {
    QByteArray salt;
    QByteArray hash;

    static PasswordHash create(const QString &password);
    bool matches(const QString &password) const;
};

} // namespace devserver
