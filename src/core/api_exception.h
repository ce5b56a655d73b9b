#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// The response of an HTTP exchange as the error path sees it.
struct ApiResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // The decoded body: an object, a list, a scalar, a text when the body is not JSON,
    // or undefined when there was no body.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    // The body as it came, for what decoding loses (the order of an object's keys).
    QByteArray rawBody = {};
};

// The one error type of the HTTP client. Screens catch exactly this type.
class ApiException : public std::exception {
public:
    enum class Kind {
        ConnectionTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse,
        Cancel,
        ConnectionError,
        Other,
    };

    ApiException(Kind kind, QString message, QByteArray method, QUrl uri,
                 std::optional<ApiResponse> response = std::nullopt, QString underlyingError = QString());

    Kind kind() const { return _kind; }
    // The HTTP client's own description of the failure; may be empty.
    const QString &message() const { return _message; }
    // The text of the lower-level error that caused this one; may be empty.
    const QString &underlyingError() const { return _underlyingError; }
    const QByteArray &method() const { return _method; }
    const QUrl &uri() const { return _uri; }
    QString path() const { return _uri.path(); }
    const std::optional<ApiResponse> &response() const { return _response; }
    std::optional<int> statusCode() const;

    // Replaces every `secret` (a password, a token) in the error with a mask: in the response
    // (decoded, raw and its headers) and in the messages. A server or a proxy may repeat what it
    // was sent in its error, and what the error says goes on to the log and the screen.
    void withhold(const QString &secret);

    const char *what() const noexcept override { return _what.constData(); }

    static QString kindName(Kind kind);

private:
    Kind _kind;
    QString _message;
    QByteArray _method;
    QUrl _uri;
    std::optional<ApiResponse> _response;
    QString _underlyingError;
    QByteArray _what;
};
