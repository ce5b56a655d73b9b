/*
 * Builds the error of a failed HTTP exchange and masks secrets in it. The constructor and
 * `withhold` both derive the text of `what()` from the kind and the message, so it must be rebuilt
 * whenever the message changes. Masking walks the decoded body recursively and treats the raw body
 * and the header values as bytes, since a secret can take a different form in each.
 */
#include "api_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// As the password field shows it, whatever its length.
const QString kWithheld = QStringLiteral("••••••");

QString withheld(QString text, const QString &secret) {
    return text.replace(secret, kWithheld);
}

// Rebuilds the value instead of changing it in place: arrays and objects recurse, and object keys
// are masked like the values. Numbers, booleans, null and undefined come back unchanged, so an
// absent body stays absent.
QJsonValue withheld(const QJsonValue &value, const QString &secret) {
    if (value.isString()) {
        return withheld(value.toString(), secret);
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &item : value.toArray()) {
            array.append(withheld(item, secret));
        }
        return array;
    }
    if (value.isObject()) {
        const QJsonObject original = value.toObject();
        QJsonObject object;
        for (auto it = original.begin(); it != original.end(); ++it) {
            object.insert(withheld(it.key(), secret), withheld(it.value(), secret));
        }
        return object;
    }
    return value;
}

QByteArray whatOf(ApiException::Kind kind, const QString &message) {
    return QStringLiteral("ApiException [%1]: %2").arg(ApiException::kindName(kind), message).toUtf8();
}

} // namespace

ApiException::ApiException(Kind kind, QString message, QByteArray method, QUrl uri,
                           std::optional<ApiResponse> response, QString underlyingError)
    : _kind(kind)
    , _message(std::move(message))
    , _method(std::move(method))
    , _uri(std::move(uri))
    , _response(std::move(response))
    , _underlyingError(std::move(underlyingError)) {
    // Reads the members, because the parameters have been moved from by now.
    _what = whatOf(_kind, _message);
}

std::optional<int> ApiException::statusCode() const {
    if (!_response) {
        return std::nullopt;
    }
    return _response->statusCode;
}

void ApiException::withhold(const QString &secret) {
    // An empty secret would match between the characters and spread masks through the whole text.
    if (secret.isEmpty()) {
        return;
    }
    _message = withheld(_message, secret);
    _underlyingError = withheld(_underlyingError, secret);
    _what = whatOf(_kind, _message);
    if (!_response) {
        return;
    }
    _response->data = withheld(_response->data, secret);
    // The raw body may hold it as a JSON string does (quotes and backslashes escaped).
    const QByteArray quoted = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    const QByteArray mask = kWithheld.toUtf8();
    // The array text wraps the secret in two bytes at each end: for a"b it is the 8 bytes
    // ["a\"b"], and the middle 4 are a\"b. The plain form is replaced as well, for bodies that are
    // not JSON.
    _response->rawBody.replace(quoted.mid(2, quoted.size() - 4), mask).replace(secret.toUtf8(), mask);
    for (auto &[name, value] : _response->headers) {
        value.replace(secret.toUtf8(), mask);
    }
}

QString ApiException::kindName(Kind kind) {
    switch (kind) {
    case Kind::ConnectionTimeout:
        return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::BadCertificate:
        return QStringLiteral("badCertificate");
    case Kind::BadResponse:
        return QStringLiteral("badResponse");
    case Kind::Cancel:
        return QStringLiteral("cancel");
    case Kind::ConnectionError:
        return QStringLiteral("connectionError");
    case Kind::Other:
        break;
    }
    return QStringLiteral("unknown");
}
