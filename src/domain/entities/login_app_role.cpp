/*
 * Maps the sign-in role to its wire text and back; the match is exact, so "Player" or an unknown
 * role gives nothing.
 */
#include "login_app_role.h"

QString loginAppRoleWireValue(LoginAppRole role) {
    return role == LoginAppRole::Controller ? QStringLiteral("controller") : QStringLiteral("player");
}

std::optional<LoginAppRole> loginAppRoleFromWire(const QString &text) {
    if (text == QLatin1String("player")) {
        return LoginAppRole::Player;
    }
    if (text == QLatin1String("controller")) {
        return LoginAppRole::Controller;
    }
    return std::nullopt;
}
