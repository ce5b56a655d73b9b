#pragma once

#include <QString>

#include <optional>

// The role chosen at sign-in.
enum class LoginAppRole { Player, Controller };

// "player" or "controller", as sent in `app_role`.
QString loginAppRoleWireValue(LoginAppRole role);
std::optional<LoginAppRole> loginAppRoleFromWire(const QString &text);
