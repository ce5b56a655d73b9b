// TEMPORARY STAND-IN, see the header.
#include "app_locale.h"

#include <QHash>
#include <QRegularExpression>

const QStringList &appSupportedLocales() {
    static const QStringList locales{"ar", "de", "en", "es", "fr", "hy", "it", "kk", "ru"};
    return locales;
}

const QStringList &appLocaleOrder() {
    static const QStringList order{"en", "ru", "es", "de", "fr", "it", "hy", "ar", "kk"};
    return order;
}

QString canonicalLanguageCode(const QString &locale) {
    static const QHash<QString, QString> deprecated{
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
    const QString language = locale.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    return deprecated.value(language, language);
}

QString resolveAppLocale(const std::optional<QString> &requested) {
    if (requested) {
        const QString wanted = canonicalLanguageCode(*requested);
        for (const QString &supported : appSupportedLocales()) {
            if (canonicalLanguageCode(supported) == wanted) {
                return supported;
            }
        }
    }
    return appSupportedLocales().first();
}

QString localeDisplayName(const QString &code) {
    static const QHash<QString, QString> names{{"en", "English"}, {"ru", "Русский"},  {"es", "Español"},
                                               {"de", "Deutsch"}, {"fr", "Français"}, {"it", "Italiano"},
                                               {"kk", "Қазақша"}, {"ar", "العربية"},  {"hy", "Հայերեն"}};
    return names.value(code, code);
}
