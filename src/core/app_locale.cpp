/*
 * Answers questions about interface languages from one constant table. Lookups go through
 * findLanguage, which reduces the given locale to its canonical code first, so "EN-gb" and "en"
 * find the same entry. The lists are built or filled once and handed out by reference.
 */
#include "core/app_locale.h"

#include <QHash>
#include <QVariantMap>

#include <array>

namespace {

// `code` must be in canonical form, lower case and not a deprecated code, or findLanguage would
// never match it.
struct Language {
    QStringView code;
    QStringView nativeName;
    const char *nameTextId;
};

// In the order of the supported locales.
constexpr std::array<Language, 9> kLanguages{{
    {u"ar", u"العربية", "localeArabic"},
    {u"de", u"Deutsch", "localeGerman"},
    {u"en", u"English", "localeEnglish"},
    {u"es", u"Español", "localeSpanish"},
    {u"fr", u"Français", "localeFrench"},
    {u"hy", u"Հայերեն", "localeArmenian"},
    {u"it", u"Italiano", "localeItalian"},
    {u"kk", u"Қазақша", "localeKazakh"},
    {u"ru", u"Русский", "localeRussian"},
}};

// The pointer leads into the constant table and stays valid; null means the language is not
// supported.
const Language *findLanguage(QStringView locale) {
    const QString code = canonicalLanguageCode(locale);
    for (const Language &language : kLanguages) {
        if (language.code == code) {
            return &language;
        }
    }
    return nullptr;
}

} // namespace

const QStringList &supportedLocales() {
    static const QStringList locales = [] {
        QStringList codes;
        for (const Language &language : kLanguages) {
            codes << language.code.toString();
        }
        return codes;
    }();
    return locales;
}

const QStringList &appLocaleOrder() {
    // Written out by hand, apart from kLanguages: a new language has to be added to both to be
    // supported and offered in choosers.
    static const QStringList order{"en", "ru", "es", "de", "fr", "it", "hy", "ar", "kk"};
    return order;
}

QString canonicalLanguageCode(QStringView locale) {
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'_' && locale[end] != u'-') {
        ++end;
    }
    // Lower case comes before the lookup because the keys below are lower case: "IW_IL" is cut to
    // "IW", becomes "iw" and then "he". A code without a replacement returns itself, and empty
    // input stays empty.
    const QString language = locale.first(end).toString().toLower();
    static const QHash<QString, QString> preferred{
        {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
    return preferred.value(language, language);
}

bool isSupportedLocale(QStringView locale) {
    return findLanguage(locale) != nullptr;
}

QString resolveLocale(QStringView requested) {
    const Language *language = findLanguage(requested);
    return (language ? *language : kLanguages.front()).code.toString();
}

QString localeFromSaved(QStringView saved) {
    return saved.isEmpty() ? QStringLiteral("en") : saved.toString();
}

QString localeDisplayName(QStringView code) {
    const Language *language = findLanguage(code);
    // An unknown code comes back as it was passed, not in canonical form.
    return language ? language->nativeName.toString() : code.toString();
}

QString localeNameTextId(QStringView code) {
    const Language *language = findLanguage(code);
    return language ? QString::fromLatin1(language->nameTextId) : QString();
}

QVariantList localeChoices() {
    QVariantList choices;
    for (const QString &code : appLocaleOrder()) {
        choices.append(
            QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), localeDisplayName(code)}});
    }
    return choices;
}
