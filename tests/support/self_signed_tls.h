#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>

// A TLS server's configuration with a fresh self-signed certificate for 127.0.0.1, made by the
// openssl command. No client trusts it unless its certificate is added to the trusted ones.
struct SelfSignedTls {
    QSslConfiguration server;
    QSslCertificate certificate; // null when openssl failed
};

SelfSignedTls makeSelfSignedTls();

// Trusts a certificate as if the system store held it, for the lifetime of this object.
class TrustedForScope {
public:
    explicit TrustedForScope(const QSslCertificate &certificate);
    ~TrustedForScope();
    TrustedForScope(const TrustedForScope &) = delete;
    TrustedForScope &operator=(const TrustedForScope &) = delete;

private:
    QSslConfiguration _previous;
};
