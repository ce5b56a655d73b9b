/*
 * Checks the compiled translations against a fixture table and against texts written out here, one
 * language at a time. A test installs a language through ActiveLanguage, looks texts up by id with
 * qtTrId, and compares them with the expected wording or with the names from app_locale. The
 * installed translator is shared by the whole application, so a test keeps its ActiveLanguage
 * alive during the lookups, and its destruction clears the way for the next language. Functions
 * ending in _data run before their namesake and supply its rows.
 */
#include "core/app_locale.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// One fixture line, filled by position in referenceTable(), so the field order has to match the
// column order of the file. The texts still hold {login} here; inQtForm() converts them at the
// point of comparison.
struct TableRow {
    QString key;
    QString english;
    QString russian;
};

// The English and Russian texts as fixed for the product; {login} marks the placeholder.
QList<TableRow> referenceTable() {
    QFile file(QStringLiteral(ORVANTA_TEST_DATA_DIR "/l10n_en_ru.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qFatal("cannot read %s", qPrintable(file.fileName()));
    }
    QList<TableRow> rows;
    // Text mode has already turned CRLF into a plain line feed, so the last column carries no
    // stray carriage return.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#')) {
            continue;
        }
        // Empty columns are kept by this split: "key, tab, tab, text" still gives three fields. A
        // missing or extra tab changes the count and ends the whole run.
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 3) {
            qFatal("bad fixture line: %s", qPrintable(line));
        }
        rows.append({fields[0], fields[1], fields[2]});
    }
    return rows;
}

QString inQtForm(QString text) {
    return text.replace(QStringLiteral("{login}"), QStringLiteral("%1"));
}

// Makes one language active the way the app does, for the lifetime of the object.
class ActiveLanguage {
public:
    // QTranslator::load may settle for a less specific or differently named file than the one
    // asked for, so loaded() alone does not prove which language is active; language() reports
    // what the file itself declares. Installation is attempted only after a successful load.
    explicit ActiveLanguage(const QString &lang) {
        _loaded = _translator.load(QLocale(lang), "orvanta", "_", ":/i18n") &&
                  QCoreApplication::installTranslator(&_translator);
    }
    // The application keeps a bare pointer to the translator, so it has to be unregistered before
    // the member is destroyed. If nothing was installed, the call simply returns false.
    ~ActiveLanguage() { QCoreApplication::removeTranslator(&_translator); }
    bool loaded() const { return _loaded; }
    QString language() const { return _translator.language(); }

private:
    QTranslator _translator;
    bool _loaded = false;
};

// qtTrId returns the id itself when no installed translator knows it, which the tests use to
// recognise a missing text.
QString text(const QString &key) {
    return qtTrId(key.toUtf8().constData());
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyKeyInEveryLanguage_data() {
        QTest::addColumn<QString>("lang");
        for (const QString &lang : supportedLocales()) {
            QTest::newRow(qPrintable(lang)) << lang;
        }
    }

    // Present, non-empty, and with the placeholder exactly where the login goes.
    void everyKeyInEveryLanguage() {
        QFETCH(QString, lang);
        const QList<TableRow> table = referenceTable();
        // Guards against a shortened fixture, which would otherwise let the loop below pass while
        // checking less. Adding or removing a row in the file means changing this number.
        QCOMPARE(table.size(), 90);

        ActiveLanguage active(lang);
        QVERIFY(active.loaded());
        QCOMPARE(active.language(), lang);
        // Faults are collected rather than asserted one by one, so a single run lists every bad
        // key of the language.
        QStringList faults;
        for (const TableRow &row : table) {
            const QString translated = text(row.key);
            if (translated.isEmpty() || translated == row.key) {
                faults << row.key + ": missing";
            } else if (translated.count(u'%') != inQtForm(row.english).count(QStringLiteral("%1")) ||
                       translated.count(QStringLiteral("%1")) != translated.count(u'%')) {
                faults << row.key + ": placeholder in \"" + translated + "\"";
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void englishAndRussianAsFixed_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
    }

    void englishAndRussianAsFixed() {
        QFETCH(QString, lang);
        ActiveLanguage active(lang);
        QVERIFY(active.loaded());
        QStringList faults;
        for (const TableRow &row : referenceTable()) {
            const QString expected = inQtForm(lang == "en" ? row.english : row.russian);
            if (text(row.key) != expected) {
                // The three-argument arg() fills its markers in one pass. Chained calls would also
                // replace a "%1" found inside the texts being reported.
                faults
                    << QStringLiteral("%1: \"%2\" instead of \"%3\"").arg(row.key, text(row.key), expected);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The rows fixed for the other languages too.
    void fixedRows_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString armenian = QStringLiteral("Հայերեն");
        for (const QString &lang : supportedLocales()) {
            // Names the data row after language and key, so a failure shows both. The lambda
            // borrows lang from the loop and is used only within the same iteration.
            const auto row = [&](const char *key, const QString &expected) {
                QTest::addRow("%s %s", qPrintable(lang), key) << lang << QString::fromLatin1(key) << expected;
            };
            row("feedbackEmail", "Email");
            row("nowPlayingDash", QStringLiteral("—"));
            row("controllerNowPlayingDash", QStringLiteral("—"));
            if (lang != "hy") {
                // Native names everywhere but in the Armenian table.
                for (const QString &code : supportedLocales()) {
                    if (code != "hy") {
                        row(qPrintable(localeNameTextId(code)), localeDisplayName(code));
                    }
                }
            }
        }
        const auto row = [](const char *lang, const char *key, const QString &expected) {
            QTest::addRow("%s %s", lang, key)
                << QString::fromLatin1(lang) << QString::fromLatin1(key) << expected;
        };
        row("de", "controllerPlaylistRemoveFromPlaylist", QStringLiteral("Löschen"));
        row("fr", "controllerPlaylistRemoveFromPlaylist", QStringLiteral("Supprimer"));
        // The sign-in screen's two rows, fixed in every language; the feedback title matches its button.
        const QStringList languages{"ar", "de", "en", "es", "fr", "hy", "it", "kk", "ru"};
        const QStringList player{QStringLiteral("المشغل"), "Player", "Player", "Reproductor", "Lecteur",
                                 QStringLiteral("Նվագարկիչ"), "Player", QStringLiteral("Плеер"), QStringLiteral("Плеер")};
        const QStringList writeToUs{QStringLiteral("اكتب لنا"), "Schreiben Sie uns", "Write to us",
                                    QStringLiteral("Escríbenos"), QStringLiteral("Nous écrire"), QStringLiteral("Գրել մեզ"),
                                    "Scrivici", QStringLiteral("Бізге жазу"), QStringLiteral("Написать нам")};
        for (qsizetype i = 0; i < languages.size(); ++i) {
            // Keeps the bytes alive for the three calls below, which take a bare pointer. The
            // lists are read by the same index, so a new language needs an entry at the same
            // position in all three.
            const QByteArray lang = languages[i].toLatin1();
            row(lang.constData(), "loginModePlayer", player[i]);
            row(lang.constData(), "feedbackOpen", writeToUs[i]);
            row(lang.constData(), "feedbackTitle", writeToUs[i]);
        }
        row("hy", "controllerSettingsSheetTitleOther", QStringLiteral("Գաղտնաբառ %1-ի համար"));
        row("kk", "controllerSettingsSheetTitleOther", QStringLiteral("%1 үшін құпия сөз"));
        row("de", "localeArmenian", "Armenisch");
        row("fr", "localeArmenian", QStringLiteral("Arménien"));
        row("hy", "localeArmenian", armenian);
        row("kk", "localeArmenian", armenian);
        row("hy", "localeEnglish", QStringLiteral("Անգլերեն"));
        row("hy", "localeRussian", QStringLiteral("Ռուսերեն"));
    }

    void fixedRows() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        ActiveLanguage active(lang);
        QVERIFY(active.loaded());
        QCOMPARE(text(key), expected);
    }

    // Armenian has a name of its own in these tables, and the Armenian table names every other
    // language in Armenian rather than natively.
    void languageNamesPerTable() {
        // This test has no data rows, so the language code is passed as the failure message. Each
        // pass of the loop removes its translator before the next one is installed.
        for (const QString &lang : {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("es"),
                                    QStringLiteral("fr"), QStringLiteral("it")}) {
            ActiveLanguage active(lang);
            QVERIFY(active.loaded());
            QVERIFY2(text("localeArmenian") != QStringLiteral("Հայերեն"), qPrintable(lang));
        }
        ActiveLanguage armenian("hy");
        QVERIFY(armenian.loaded());
        for (const QString &code : supportedLocales()) {
            if (code != "hy") {
                QVERIFY2(text(localeNameTextId(code)) != localeDisplayName(code), qPrintable(code));
            }
        }
    }

    void loginLanguageMenu_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("English") << "en"
                                 << QStringList{"English",  "Русский",  "Español", "Deutsch", "Français",
                                                "Italiano", "Armenian", "العربية", "Қазақша"};
        QTest::newRow("Russian: all native")
            << "ru" << QStringList{"English",  "Русский", "Español", "Deutsch", "Français",
                                   "Italiano", "Հայերեն", "العربية", "Қазақша"};
    }

    void loginLanguageMenu() {
        QFETCH(QString, lang);
        QFETCH(QStringList, entries);
        ActiveLanguage active(lang);
        QVERIFY(active.loaded());
        QStringList shown;
        // The order of appLocaleOrder() is under test as well as the names, since the lists are
        // compared element by element.
        for (const QString &code : appLocaleOrder()) {
            shown << text(localeNameTextId(code));
        }
        QCOMPARE(shown, entries);
    }

    void loginInsertedUnchanged_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en"
                            << "Password for bar-1 %2 \"x\"";
        QTest::newRow("ru") << "ru" << QStringLiteral("Пароль для bar-1 %2 \"x\"");
        QTest::newRow("kk") << "kk" << QStringLiteral("bar-1 %2 \"x\" үшін құпия сөз");
    }

    void loginInsertedUnchanged() {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        ActiveLanguage active(lang);
        QVERIFY(active.loaded());
        // A single arg() call does not rescan what it inserts, so the "%2" inside the login
        // survives. In Kazakh the marker opens the sentence, in English and Russian it ends it.
        QCOMPARE(text("controllerSettingsSheetTitleOther").arg(QStringLiteral("bar-1 %2 \"x\"")), expected);
    }
};

// Creates a QCoreApplication without a GUI, which is enough for installing translators.
QTEST_GUILESS_MAIN(TestTranslations)
#include "test_translations.moc"
