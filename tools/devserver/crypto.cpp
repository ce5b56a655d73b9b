/*
 * Thin helpers over Qt's hashing and random classes that hand back lower-case hex, plus password
 * hashing built on them. PasswordHash::create draws a salt and derives a hash, and matches repeats
 * the derivation with the stored salt.
 */
#include "crypto.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QString>

namespace devserver {

namespace {
// Neither number is stored with a hash, so changing one makes every existing PasswordHash stop
// matching.
constexpr int kPbkdf2Iterations = 20000;
constexpr int kPbkdf2Length = 32;

// The salt goes in as its hex text, not decoded; create and matches must both keep to that form.
QByteArray derive(const QString &password, const QByteArray &salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPbkdf2Iterations, kPbkdf2Length)
        .toHex();
}
} // namespace

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    // Fills the bytes left after the whole 32-bit words: for 10 bytes, two words cover 8 and this
    // loop adds the last 2.
    for (int i = bytes / 4 * 4; i < bytes; ++i) {
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    }
    return raw.toHex();
}

QByteArray hmacSha256Hex(const QByteArray &secret, const QByteArray &message) {
    // Qt takes the message first and the key second, the reverse of this function's parameters.
    return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256).toHex();
}

QByteArray sha256Hex(const QByteArray &data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Differing bits pile up here, so one mismatch anywhere leaves the result non-zero.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

PasswordHash PasswordHash::create(const QString &password) {
    PasswordHash result;
    result.salt = randomHex(16);
    result.hash = derive(password, result.salt);
    return result;
}

bool PasswordHash::matches(const QString &password) const {
    return constantTimeEquals(derive(password, salt), hash);
}

} // namespace devserver
