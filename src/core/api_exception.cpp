#include "api_exception.h"

ApiException::ApiException(Kind kind, QString message, QByteArray method, QUrl uri,
                           std::optional<ApiResponse> response, QString underlyingError)
    : _kind(kind)
    , _message(std::move(message))
    , _method(std::move(method))
    , _uri(std::move(uri))
    , _response(std::move(response))
    , _underlyingError(std::move(underlyingError)) {
    _what = QStringLiteral("ApiException [%1]: %2").arg(kindName(_kind), _message).toUtf8();
}

std::optional<int> ApiException::statusCode() const {
    if (!_response) {
        return std::nullopt;
    }
    return _response->statusCode;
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
