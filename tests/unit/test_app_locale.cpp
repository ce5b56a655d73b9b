/*
 * Pins down how a language code travels from the saved preference to the server and to the screen.
 * localeFromSaved gives the locale to keep, canonicalLanguageCode reduces it to the bare current
 * code that is announced, and resolveLocale picks a language the interface really has. The
 * remaining tests cover the supported codes, their order in the chooser and their names. The
 * functions are called with plain strings, and the tests share no state.
 */
#include "core/app_locale.h"

#include <QTest>

class TestAppLocale : public QObject {
    Q_OBJECT
private slots:
    // From the stored text to what the app does with it: the locale it keeps, the code it
    // announces to the server, the interface language it shows, and the check mark in the
    // language sheets (position in the chooser order, -1 for none).
    void savedLocale_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("checked");

        // A null text and the empty one in the next row both mean English, which is position 0 in
        // the chooser.
        QTest::newRow("nothing saved") << QString() << "en"
                                       << "en"
                                       << "en" << 0;
        QTest::newRow("empty") << ""
                               << "en"
                               << "en"
                               << "en" << 0;
        // The fallback "ar" is the first entry of supportedLocales(), not the chooser's first,
        // "en". No language is checked, because the saved code is not in the list.
        QTest::newRow("unsupported: first supported shown, saved code sent") << "zh"
                                                                             << "zh"
                                                                             << "zh"
                                                                             << "ar" << -1;
        // The kept locale stays "iw", and only the announced code becomes "he". Hebrew is not
        // among the supported languages, so Arabic is shown.
        QTest::newRow("deprecated Hebrew code") << "iw"
                                                << "iw"
                                                << "he"
                                                << "ar" << -1;
        QTest::newRow("Russian") << "ru"
                                 << "ru"
                                 << "ru"
                                 << "ru" << 1;
        QTest::newRow("Kazakh, last in the chooser") << "kk"
                                                     << "kk"
                                                     << "kk"
                                                     << "kk" << 8;
    }

    void savedLocale() {
        QFETCH(QString, saved);
        QFETCH(QString, locale);
        QFETCH(QString, announced);
        QFETCH(QString, shown);
        QFETCH(int, checked);

        QCOMPARE(localeFromSaved(saved), locale);
        // The remaining checks start from the kept locale, not from the saved text, so the empty
        // rows reach them as "en".
        QCOMPARE(canonicalLanguageCode(locale), announced);
        QCOMPARE(resolveLocale(locale), shown);
        // The lookup needs the canonical code, since the chooser holds bare language codes.
        // indexOf gives -1 for a code it does not hold.
        QCOMPARE(appLocaleOrder().indexOf(canonicalLanguageCode(locale)), checked);
    }

    // The rows cover three steps: replacing a deprecated code, dropping the country after "_" or
    // "-", and lowering the case.
    void canonicalCode_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");

        QTest::newRow("iw") << "iw"
                            << "he";
        QTest::newRow("in") << "in"
                            << "id";
        QTest::newRow("ji") << "ji"
                            << "yi";
        QTest::newRow("jw") << "jw"
                            << "jv";
        QTest::newRow("mo") << "mo"
                            << "ro";
        QTest::newRow("current code unchanged") << "he"
                                                << "he";
        QTest::newRow("country dropped") << "ru_KZ"
                                         << "ru";
        QTest::newRow("BCP 47 form") << "en-GB"
                                     << "en";
        // Needs two of the steps together: "iw_IL" loses its country, and "iw" then becomes "he".
        QTest::newRow("deprecated with country") << "iw_IL"
                                                 << "he";
        QTest::newRow("upper case") << "DE"
                                    << "de";
        // Empty stays empty here. The English default comes from localeFromSaved, not from this
        // function.
        QTest::newRow("empty") << ""
                               << "";
    }

    void canonicalCode() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QCOMPARE(canonicalLanguageCode(locale), expected);
    }

    void resolution_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");

        // An empty request resolves to Arabic, so the saved text has to pass through
        // localeFromSaved first for a new user to see English.
        QTest::newRow("nothing requested") << ""
                                           << "ar";
        QTest::newRow("Russian as spoken in Kazakhstan") << "ru_KZ"
                                                         << "ru";
        QTest::newRow("British English") << "en_GB"
                                         << "en";
        QTest::newRow("Armenian") << "hy"
                                  << "hy";
        QTest::newRow("Hebrew under its old code") << "iw"
                                                   << "ar";
        QTest::newRow("Chinese") << "zh_CN"
                                 << "ar";
    }

    void resolution() {
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        QCOMPARE(resolveLocale(requested), expected);
        // A locale is supported exactly when resolving it keeps its language. "en_GB" resolves to
        // "en", which is also its canonical code, so it is supported. "zh_CN" resolves to "ar"
        // while its canonical code is "zh", so it is not.
        QCOMPARE(isSupportedLocale(requested), expected == canonicalLanguageCode(requested));
    }

    void orders() {
        // The same nine codes in two orders. This one is alphabetical, and its first entry is the
        // fallback for unsupported languages.
        QCOMPARE(supportedLocales(), QStringList({"ar", "de", "en", "es", "fr", "hy", "it", "kk", "ru"}));
        // Positions in this list are what savedLocale expects, such as 1 for "ru" and 8 for "kk",
        // so a change of order must be made there too.
        QCOMPARE(appLocaleOrder(), QStringList({"en", "ru", "es", "de", "fr", "it", "hy", "ar", "kk"}));
    }

    // Streaming a char literal into a QString column decodes it as UTF-8, so the names below
    // depend on the file keeping that encoding.
    void names_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("textId");

        QTest::newRow("en") << "en"
                            << "English"
                            << "localeEnglish";
        QTest::newRow("ru") << "ru"
                            << "Русский"
                            << "localeRussian";
        QTest::newRow("es") << "es"
                            << "Español"
                            << "localeSpanish";
        QTest::newRow("de") << "de"
                            << "Deutsch"
                            << "localeGerman";
        QTest::newRow("fr") << "fr"
                            << "Français"
                            << "localeFrench";
        QTest::newRow("it") << "it"
                            << "Italiano"
                            << "localeItalian";
        QTest::newRow("kk") << "kk"
                            << "Қазақша"
                            << "localeKazakh";
        QTest::newRow("ar") << "ar"
                            << "العربية"
                            << "localeArabic";
        QTest::newRow("hy") << "hy"
                            << "Հայերեն"
                            << "localeArmenian";
        // An unknown code serves as its own display name and has no text id, so the empty id tells
        // a caller that there is nothing to translate.
        QTest::newRow("other code unchanged") << "zh"
                                              << "zh"
                                              << "";
    }

    void names() {
        QFETCH(QString, code);
        QFETCH(QString, displayName);
        QFETCH(QString, textId);
        QCOMPARE(localeDisplayName(code), displayName);
        QCOMPARE(localeNameTextId(code), textId);
    }
};

QTEST_GUILESS_MAIN(TestAppLocale)
#include "test_app_locale.moc"
