#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

// The interface languages and the rules for naming, storing and choosing them. A locale here is
// a language code; where a full locale name arrives ("ru_KZ", "en-GB"), only its language counts.

// ar de en es fr hy it kk ru: the supported locales handed to the UI, in this order.
const QStringList &supportedLocales();

// en ru es de fr it hy ar kk: the order in which language choosers list the languages.
const QStringList &appLocaleOrder();

// The lower-case language code of a locale, with deprecated codes replaced by their preferred
// ones (iw -> he, in -> id, ji -> yi, jw -> jv, mo -> ro). Used wherever a code is stored,
// sent or compared.
QString canonicalLanguageCode(QStringView locale);

bool isSupportedLocale(QStringView locale);

// The supported locale whose canonical code matches the requested one; the first supported
// locale (ar) when none matches or nothing is requested.
QString resolveLocale(QStringView requested);

// The locale the user asked for, from the stored text: "en" when nothing (or "") is stored.
// Deliberately not checked against the supported list.
QString localeFromSaved(QStringView saved);

// The language's own name ("Deutsch" for de), whatever the active language; any other code is
// returned unchanged.
QString localeDisplayName(QStringView code);

// The languages in chooser order, each {"code", "name"} with the language's own name.
QVariantList localeChoices();

// The text id of the language's name in the active language ("localeArmenian" for hy), as the
// login screen's language menu labels it; empty for a language that is not supported.
QString localeNameTextId(QStringView code);
