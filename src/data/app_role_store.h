#pragma once

#include <QString>

#include <optional>

// The role granted at sign-in ("player" or "controller", as the server sent it).
namespace AppRoleStore {
// The stored role trimmed, or nothing when it is missing or blank.
std::optional<QString> read();
void write(const QString &role);
void clear();
} // namespace AppRoleStore
