#include "login_response.h"

#include "json_fields.h"

using namespace json_fields;

LoginResponse LoginResponse::fromJson(const QJsonObject &json) {
    LoginResponse response;
    response.token = requireString(json, QStringLiteral("token"));
    response.appRole = optionalString(json, QStringLiteral("app_role")).value_or(QStringLiteral("player"));
    optionalString(json, QStringLiteral("token_type")); // checked, not kept
    return response;
}
