#include "server_session_store.h"

#include "app_server_directory.h"
#include "core/app_debug.h"
#include "core/preference_store.h"

#include <QJsonDocument>

#include <stdexcept>

namespace {
const QString kProfileKey = QStringLiteral("app_server_profile_json");
}

namespace ServerSessionStore {

std::optional<AppServerProfile> readSaved() {
    try {
        const std::optional<QString> text = PreferenceStore::readString(kProfileKey);
        if (!text || text->trimmed().isEmpty()) {
            return std::nullopt;
        }
        // Malformed text gives a null document instead of an exception, so the object check below
        // covers parse errors as well as arrays.
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isObject()) {
            return std::nullopt;
        }
        AppServerProfile profile = AppServerProfile::fromJson(document.object());
        // A profile without a base address is no usable choice, so it counts as unsaved and
        // startup takes the first of the catalogue.
        if (profile.apiBaseUrl.isEmpty()) {
            return std::nullopt;
        }
        return profile;
    } catch (const std::exception &) {
        // A damaged saved choice counts as none; it stays stored until the next save.
        return std::nullopt;
    }
}

void save(const AppServerProfile &profile) {
    PreferenceStore::writeString(kProfileKey, QString::fromUtf8(profile.toJson().toJson()));
}

AppServerProfile resolveForStartup(const QList<AppServerProfile> &catalog,
                                   const std::optional<QString> &override) {
    if (catalog.isEmpty()) {
        throw std::logic_error("server catalog is empty");
    }
    if (override) {
        const QString origin = AppServerProfile::normalizeApiBase(*override);
        for (const AppServerProfile &profile : catalog) {
            if (profile.apiBaseUrl == origin) {
                return profile;
            }
        }
        // Named after its origin, so that it is never mistaken for a listed one.
        AppServerProfile profile = AppServersCatalog::builtInProfile(origin);
        profile.id = origin;
        profile.name = origin;
        return profile;
    }
    const std::optional<AppServerProfile> saved = readSaved();
    if (!saved) {
        return catalog.first();
    }
    for (const AppServerProfile &profile : catalog) {
        if (profile.id != saved->id) {
            continue;
        }
        // The catalogue is read without credentials from whoever answers: it may update the saved
        // profile, never send its sign-in elsewhere or in the clear.
        if (const std::optional<QString> change = profile.unsafeChangeFrom(*saved)) {
            qCWarning(lcOrvanta).noquote()
                << QStringLiteral("the catalogue's entry of server %1 is ignored: %2")
                       .arg(saved->id, *change);
            return *saved;
        }
        return profile;
    }
    return *saved;
}

} // namespace ServerSessionStore
