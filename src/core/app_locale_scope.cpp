/*
 * Loads and saves the interface language in the preference store.
 */
#include "app_locale_scope.h"

#include "app_debug.h"
#include "app_locale.h"
#include "preference_store.h"

namespace {
const QString kLocaleKey = QStringLiteral("app_locale_code");
}

QString loadSavedLocale() {
    try {
        // A missing entry becomes empty text, which localeFromSaved turns into "en"; only an entry
        // of the wrong type takes the catch path.
        return localeFromSaved(PreferenceStore::readString(kLocaleKey).value_or(QString()));
    } catch (const PreferenceTypeError &error) {
        AppDebug::log(QStringLiteral("⚠️ saved language unreadable · %1").arg(error.what()));
        return QStringLiteral("en");
    }
}

void persistLocale(const QString &locale) {
    PreferenceStore::writeString(kLocaleKey, canonicalLanguageCode(locale));
}
