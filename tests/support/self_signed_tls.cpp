/*
 * Makes a key and certificate with the openssl command in a temporary folder and loads both into a
 * server configuration; a scope object then swaps Qt's default configuration for one that also
 * trusts the certificate. The files go with the folder on return, and the loaded objects keep
 * their contents. The default is process-wide, so nested scopes must end in reverse order.
 */
#include "self_signed_tls.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

SelfSignedTls makeSelfSignedTls() {
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    // The key stays unencrypted (-nodes), so it loads without a passphrase, and the address is a
    // subjectAltName because clients check the host against it.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", keyPath, "-out", certificatePath, "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        return SelfSignedTls();
    }
    QFile key(keyPath);
    QFile certificate(certificatePath);
    if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly)) {
        return SelfSignedTls();
    }
    SelfSignedTls tls;
    tls.certificate = QSslCertificate(&certificate, QSsl::Pem);
    tls.server = QSslConfiguration::defaultConfiguration();
    tls.server.setLocalCertificate(tls.certificate);
    tls.server.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    // The server asks its clients for no certificate.
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

TrustedForScope::TrustedForScope(const QSslCertificate &certificate)
    : _previous(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration trusting = _previous;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedForScope::~TrustedForScope() {
    QSslConfiguration::setDefaultConfiguration(_previous);
}
