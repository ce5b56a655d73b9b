/*
 * Converts the appearance setting between its enum and its stored text, and loads and saves it.
 * Writing and reading share the same three words, so a saved mode comes back unchanged.
 */
#include "app_theme_prefs.h"

#include "app_debug.h"
#include "preference_store.h"

namespace {
const QString kThemeModeKey = QStringLiteral("app_theme_mode");
}

ThemeMode themeModeFromText(const QString &text) {
    if (text == QLatin1String("light")) {
        return ThemeMode::Light;
    }
    if (text == QLatin1String("dark")) {
        return ThemeMode::Dark;
    }
    // The comparison is exact, so "Dark" also ends here.
    return ThemeMode::System;
}

QString themeModeText(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode nextThemeMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return ThemeMode::Light;
    case ThemeMode::Light:
        return ThemeMode::Dark;
    case ThemeMode::Dark:
        break;
    }
    return ThemeMode::System;
}

ThemeMode loadSavedThemeMode() {
    try {
        // A missing entry is read as empty text and so means system; an entry of the wrong type is
        // logged and gives the same result, so neither stops the caller.
        return themeModeFromText(PreferenceStore::readString(kThemeModeKey).value_or(QString()));
    } catch (const PreferenceTypeError &error) {
        AppDebug::log(QStringLiteral("⚠️ saved appearance unreadable · %1").arg(error.what()));
        return ThemeMode::System;
    }
}

void persistThemeMode(ThemeMode mode) {
    PreferenceStore::writeString(kThemeModeKey, themeModeText(mode));
}
