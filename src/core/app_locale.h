#pragma once

// TEMPORARY STAND-IN: replaced by the localization branch's version.

#include <QString>
#include <QStringList>

#include <optional>

// The nine interface languages (language code only), in the order the app hands them to Qt.
const QStringList &appSupportedLocales();
// The order in which language choosers list the languages.
const QStringList &appLocaleOrder();
// The language code of a locale name ("ru_KZ", "en-GB", "iw"), lower-case, with deprecated
// codes replaced by their preferred ones ("iw" -> "he").
QString canonicalLanguageCode(const QString &locale);
// The supported locale whose canonical language code equals the requested one's; the first
// supported locale when none matches or nothing is requested.
QString resolveAppLocale(const std::optional<QString> &requested);
// The language's own name for itself ("ru" -> "Русский"); any other code unchanged.
QString localeDisplayName(const QString &code);
