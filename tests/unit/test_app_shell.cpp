/*
 * Tests the application shell from start-up to its first screen: which server, language and theme
 * it ends up with, and what it writes back when they change. Most tests store preferences first,
 * then build a shell with its client and wait on the event loop until the saved choices are read,
 * because loading finishes asynchronously. The preference store outlives each shell, so it is both
 * the input of a test and the place where results are checked, and its language and theme keys are
 * cleared before each run. Two further tests check the colour tables and the search for a graphics
 * driver without a shell.
 */
#include "app_theme.h"
#include "core/app_theme_prefs.h"
#include "core/preference_store.h"
#include "data/api_client.h"
#include "data/server_session_store.h"
#include "orvanta_app.h"
#include "rendering_backend.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"

#include "support/task_runner.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two raw literals join into one JSON text. Server b's address ends in a slash and a's does
// not, so the start-up test also shows that the slash is dropped before the API path is added.
const QByteArray kCatalogue = R"({"servers":[{"id":"a","name":"A","api_base_url":"http://a.example"},)"
                              R"({"id":"b","name":"B","api_base_url":"http://b.example/"}]})";

// A null variant means the key is absent, which differs from a saved empty text: QVariant()
// removes the key, while QVariant("") is not null and writes an empty string.
void setOrRemove(const QString &key, const QVariant &value) {
    if (value.isNull()) {
        PreferenceStore::remove(key);
    } else {
        PreferenceStore::writeString(key, value.toString());
    }
}

// The shell after its saved choices are read, over a client that talks to nobody.
struct ShellFixture {
    // Declared before the shell, which gets a plain pointer to it in run(). Members are destroyed
    // in reverse order, so the client outlives the shell.
    ApiClient api{std::make_unique<MemoryTokenStore>()};
    OrvantaApp shell{nullptr};

    // Returns false if the choices are not loaded before the default wait of qWaitFor runs out.
    // Callers wrap it in QVERIFY, since a failed check inside a helper would not end the test.
    bool run() {
        shell.run(&api, AppServersCatalog::embedded());
        return QTest::qWaitFor([this] { return shell.prefsLoaded(); });
    }
};

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so a language
    // or theme stored by one row cannot become the starting state of the next.
    void init() {
        for (const char *key : {"app_locale_code", "app_theme_mode"}) {
            PreferenceStore::remove(QString::fromLatin1(key));
        }
    }

    // The catalogue first, then the saved server choice made active, and only then the first
    // screen, whose requests must go to the chosen server.
    void startUpActivatesTheSavedServerBeforeTheFirstScreen() {
        LoopbackHttpServer catalogueServer;
        catalogueServer.on("GET", QStringLiteral("/api/public/app-servers"),
                           LoopbackHttpServer::Reply{200, kCatalogue});
        // Shares only its id with the catalogue entry; the address carries an extra path. The
        // checks below expect the catalogue's address, so the saved one must lose to it.
        AppServerProfile saved;
        saved.id = QStringLiteral("b");
        saved.apiBaseUrl = QStringLiteral("http://b.example/old");
        ServerSessionStore::save(saved);
        ApiClient api{std::make_unique<MemoryTokenStore>()};
        OrvantaApp shell{nullptr};
        // Unset means no screen has appeared yet, while an empty string means one appeared with no
        // active server. Only the first sighting is kept, so a server activated later cannot hide
        // a wrong order.
        std::optional<QString> activeAtFirstScreen;
        // Connected before the start, or the signal that comes with the first screen could be
        // missed.
        QObject::connect(&shell, &OrvantaApp::prefsLoadedChanged, [&] {
            if (shell.rootScreen() && !activeAtFirstScreen) {
                activeAtFirstScreen = activeServer() ? activeServer()->apiBaseUrl : QString();
            }
        });

        test_support::runTask(shell.connectAndRun(&api, catalogueServer.origin()));
        QTRY_VERIFY(shell.rootScreen());

        QCOMPARE(catalogueServer.requestsTo(QStringLiteral("/api/public/app-servers")).size(), 1);
        QCOMPARE(activeAtFirstScreen, QStringLiteral("http://b.example"));
        QCOMPARE(api.http()->baseUrl(), QStringLiteral("http://b.example/api"));
    }

    void loadsSavedChoices_data() {
        QTest::addColumn<QVariant>("savedLocale");
        QTest::addColumn<QVariant>("savedTheme");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<ThemeMode>("themeMode");

        QTest::newRow("nothing saved") << QVariant() << QVariant() << "en"
                                       << "en" << ThemeMode::System;
        QTest::newRow("empty locale, light") << QVariant("") << QVariant("light") << "en"
                                             << "en" << ThemeMode::Light;
        QTest::newRow("russian, dark") << QVariant("ru") << QVariant("dark") << "ru"
                                       << "ru" << ThemeMode::Dark;
        // Outside the nine: the interface falls back to the first supported language, while
        // the client still announces the saved one.
        QTest::newRow("chinese") << QVariant("zh") << QVariant("system") << "zh"
                                 << "ar" << ThemeMode::System;
        // The old code is first mapped to "he", which the client announces; "he" is not an
        // interface language either, so the interface shows "ar" as in the row above.
        QTest::newRow("deprecated hebrew code") << QVariant("iw") << QVariant() << "he"
                                                << "ar" << ThemeMode::System;
        // Theme names are matched exactly: other capitals, or the blank in the next row, count as
        // unknown and give the system mode.
        QTest::newRow("theme in capitals") << QVariant("en") << QVariant("DARK") << "en"
                                           << "en" << ThemeMode::System;
        QTest::newRow("theme with blanks") << QVariant("en") << QVariant(" light") << "en"
                                           << "en" << ThemeMode::System;
    }

    void loadsSavedChoices() {
        QFETCH(QVariant, savedLocale);
        QFETCH(QVariant, savedTheme);
        QFETCH(QString, locale);
        QFETCH(QString, uiLanguage);
        QFETCH(ThemeMode, themeMode);
        // Both keys must be in place before run(), which is when the shell reads them.
        setOrRemove(QStringLiteral("app_locale_code"), savedLocale);
        setOrRemove(QStringLiteral("app_theme_mode"), savedTheme);

        ShellFixture fixture;
        QVERIFY(!fixture.shell.prefsLoaded());
        QVERIFY(!fixture.shell.rootScreen());
        QVERIFY(fixture.run());

        QCOMPARE(fixture.shell.locale(), locale);
        QCOMPARE(fixture.shell.uiLanguage(), uiLanguage);
        QCOMPARE(fixture.api.localeCode(), locale);
        QCOMPARE(fixture.shell.themeMode(), themeMode);
        // Direction follows the language shown, not the saved one: with "zh" saved the interface
        // is in "ar", so the layout runs right to left.
        QCOMPARE(fixture.shell.rightToLeft(), uiLanguage == QLatin1String("ar"));
        QVERIFY(fixture.shell.rootScreen());
    }

    void setLocaleStoresTheCanonicalCode_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("uiLanguage");
        QTest::newRow("russian") << "ru"
                                 << "ru"
                                 << "ru";
        QTest::newRow("british english") << "en_GB"
                                         << "en"
                                         << "en";
        QTest::newRow("deprecated code") << "iw"
                                         << "he"
                                         << "ar";
        QTest::newRow("kazakh with a country") << "kk-KZ"
                                               << "kk"
                                               << "kk";
    }

    void setLocaleStoresTheCanonicalCode() {
        QFETCH(QString, requested);
        QFETCH(QString, stored);
        QFETCH(QString, uiLanguage);
        ShellFixture fixture;
        QVERIFY(fixture.run());
        // Attached only after loading, so that signals from start-up are not counted.
        QSignalSpy changed(&fixture.shell, &OrvantaApp::localeChanged);

        fixture.shell._setLocale(requested);

        QCOMPARE(PreferenceStore::readString(QStringLiteral("app_locale_code")), stored);
        QCOMPARE(fixture.api.localeCode(), stored);
        QCOMPARE(fixture.shell.locale(), stored);
        QCOMPARE(fixture.shell.uiLanguage(), uiLanguage);
        // English is already shown: nothing to relabel.
        QCOMPARE(changed.count(), stored == QLatin1String("en") ? 0 : 1);
    }

    // With no saved theme the cycle starts at system, so three steps go light, dark and back to
    // system, each stored at once and each signalled once.
    void cyclingVisitsEveryModeAndPersistsIt() {
        ShellFixture fixture;
        QVERIFY(fixture.run());
        QCOMPARE(fixture.shell.themeMode(), ThemeMode::System);
        QSignalSpy changed(&fixture.shell, &OrvantaApp::themeModeChanged);

        const QList<std::pair<ThemeMode, QString>> expected{
            {ThemeMode::Light, "light"}, {ThemeMode::Dark, "dark"}, {ThemeMode::System, "system"}};
        for (const auto &[mode, text] : expected) {
            fixture.shell._cycleThemeMode();
            QCOMPARE(fixture.shell.themeMode(), mode);
            QCOMPARE(PreferenceStore::readString(QStringLiteral("app_theme_mode")), text);
        }
        QCOMPARE(changed.count(), 3);
    }

    void themeChangeAnimatesToTheOtherScheme() {
        ShellFixture fixture;
        QVERIFY(fixture.run());
        fixture.shell._setThemeMode(ThemeMode::Light);
        // Waits until the light colours have settled, so that the spy created next counts only
        // steps towards dark.
        QTRY_COMPARE(fixture.shell.theme()->colors(), ThemeColors::light());

        QSignalSpy steps(fixture.shell.theme(), &AppTheme::colorsChanged);
        fixture.shell._setThemeMode(ThemeMode::Dark);
        // The flag switches at once, while the colours are still on their way.
        QVERIFY(fixture.shell.theme()->dark());
        // Not at once, but within the 200 ms of the animation (plus a margin for a busy machine).
        QVERIFY(fixture.shell.theme()->colors() != ThemeColors::dark());
        QTRY_COMPARE_WITH_TIMEOUT(fixture.shell.theme()->colors(), ThemeColors::dark(), 2000);
        // More than one signal shows that the colours passed through intermediate values instead
        // of jumping.
        QVERIFY(steps.count() > 1);
    }

    void themeColorsFollowTheScheme() {
        const ThemeColors light = ThemeColors::light();
        const ThemeColors dark = ThemeColors::dark();
        QCOMPARE(light.pageBackground, QColor(Qt::white));
        QCOMPARE(light.primary, QColor(0x10, 0x66, 0x81));
        QCOMPARE(dark.surface, QColor(0x0F, 0x14, 0x17));
        // The chrome scrim is white in the light theme, the page background in the dark one.
        QCOMPARE(light.chromeScrim.rgb(), QColor(Qt::white).rgb());
        // rgb() leaves out the alpha, so the colour is compared here and the opacity separately
        // below.
        QCOMPARE(dark.chromeScrim.rgb(), dark.pageBackground.rgb());
        QCOMPARE(dark.chromeScrim.alphaF(), 0.8f);
    }

    // Only a render node tells of a graphics driver: a firmware frame buffer (card0 alone) or no
    // DRM folder at all means OpenGL would be a software rasterizer.
    void aRenderNodeTellsOfAGraphicsDriver_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("driver");
        // The "-" entry is a marker for a folder that is never created, as an empty list already
        // means a folder without entries.
        QTest::newRow("no folder") << QStringList{QStringLiteral("-")} << false;
        QTest::newRow("empty folder") << QStringList{} << false;
        QTest::newRow("frame buffer only") << QStringList{QStringLiteral("card0")} << false;
        QTest::newRow("graphics driver") << QStringList{QStringLiteral("card0"), QStringLiteral("renderD128")}
                                         << true;
    }
    void aRenderNodeTellsOfAGraphicsDriver() {
        QFETCH(QStringList, entries);
        QFETCH(bool, driver);
        QTemporaryDir root;
        const QString dri = root.filePath(QStringLiteral("dri"));
        if (entries != QStringList{QStringLiteral("-")}) {
            QVERIFY(QDir().mkpath(dri));
            for (const QString &entry : entries) {
                // Opening for writing creates an empty ordinary file, so the rows differ only in
                // the names found in the folder.
                QFile node(QDir(dri).filePath(entry));
                QVERIFY(node.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(hasRenderNode(dri), driver);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the .moc include has to stay below it; it
// brings in the meta-object code through which Qt Test finds the slots.
QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
