/*
 * Keeps the role as one string in the preference store; reading trims it, while writing stores it
 * unchanged, so a blank role written here reads back as none.
 */
#include "app_role_store.h"

#include "core/preference_store.h"

namespace {
const QString kRoleKey = QStringLiteral("orvanta_client_app_role");
}

namespace AppRoleStore {

std::optional<QString> read() {
    const std::optional<QString> stored = PreferenceStore::readString(kRoleKey);
    if (!stored || stored->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return stored->trimmed();
}

void write(const QString &role) {
    PreferenceStore::writeString(kRoleKey, role);
}

void clear() {
    PreferenceStore::remove(kRoleKey);
}

} // namespace AppRoleStore
