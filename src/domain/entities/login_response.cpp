/*
 * Decodes the login answer: a missing token throws, a missing role becomes "player", and a
 * `token_type` of another type throws although its value is dropped.
 */
#include "login_response.h"

#include "json_fields.h"

using namespace json_fields;

LoginResponse LoginResponse::fromJson(const QJsonObject &json) {
    LoginResponse response;
    response.token = requireString(json, QLatin1StringView("token"));
    response.appRole = optionalString(json, QLatin1StringView("app_role")).value_or(QStringLiteral("player"));
    optionalString(json, QLatin1StringView("token_type")); // checked, not kept
    return response;
}
