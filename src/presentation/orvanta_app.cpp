/*
 * Starts the app shell for one QML engine and keeps texts and theme in step with the saved
 * choices. attachTo() has to come first, because create() finds the instance through an engine
 * property. connectAndRun() then fetches the server catalogue and hands it to run(), which queues
 * _loadPrefs(); that applies the saved language and theme and builds the root screen. Later
 * changes come through _setLocale() and _setThemeMode(), which persist a choice before applying
 * it.
 */
#include "orvanta_app.h"

#include "accessible_quick_item.h"
#include "components/asset_image_provider.h"

#include "core/app_locale.h"
#include "core/app_locale_scope.h"
#include "data/api_client.h"
#include "data/server_session_store.h"
#include "screens/root_screen_state.h"
#include "system_appearance.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQuickWindow>
#include <QTimer>

namespace {
const char *const kEngineProperty = "_orvantaApp";
}

OrvantaApp::OrvantaApp(QObject *parent, PlayerScreenState::AudioPlayerFactory makeAudioPlayer)
    : QObject(parent)
    , _makeAudioPlayer(std::move(makeAudioPlayer)) {
    // Until the saved choices are read: English, and the system's appearance.
    _translations.apply(QStringLiteral("en"));
    applyTheme(false);
    // The palette change is delivered to the application object, so the filter sits there for
    // eventFilter() to follow the system's appearance.
    qApp->installEventFilter(this);
}

OrvantaApp::~OrvantaApp() = default;

OrvantaApp *OrvantaApp::create(QQmlEngine *engine, QJSEngine *) {
    auto *app = engine->property(kEngineProperty).value<OrvantaApp *>();
    Q_ASSERT_X(app, "OrvantaApp", "attachTo(engine) must run before the engine loads a view");
    // The engine would otherwise own the singleton it gets from here and delete it along with
    // itself.
    QJSEngine::setObjectOwnership(app, QJSEngine::CppOwnership);
    return app;
}

void OrvantaApp::attachTo(QQmlEngine *engine) {
    installAccessibleQuickItems();
    engine->setProperty(kEngineProperty, QVariant::fromValue(this));
    engine->addImageProvider(QStringLiteral("assets"), new AssetImageProvider);
    _translations.setEngine(engine);
}

QCoro::Task<void> OrvantaApp::connectAndRun(ApiClient *api, QString catalogueOrigin,
                                            std::optional<QString> serverOverride) {
    // The shell may be destroyed while the catalogue loads; the guard is checked before any member
    // is used again.
    QPointer guard(this);
    AppServersCatalog catalog = co_await AppServersCatalog::bootstrap(catalogueOrigin);
    if (!guard) {
        co_return;
    }
    // Reads the profiles before the next line moves the catalogue away.
    api->setActiveServer(ServerSessionStore::resolveForStartup(catalog.profiles, serverOverride));
    run(api, std::move(catalog));
}

void OrvantaApp::run(ApiClient *api, AppServersCatalog catalog) {
    Q_ASSERT(!_api);
    _api = api;
    _catalog = std::move(catalog);
    // The loading frame gets its first frame before the saved choices are applied.
    QTimer::singleShot(0, this, &OrvantaApp::_loadPrefs);
}

bool OrvantaApp::softwareRendering() {
    return QQuickWindow::graphicsApi() == QSGRendererInterface::Software ||
           QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

QString OrvantaApp::uiLanguage() const {
    return resolveLocale(_locale);
}

bool OrvantaApp::rightToLeft() const {
    return QLocale(uiLanguage()).textDirection() == Qt::RightToLeft;
}

void OrvantaApp::_loadPrefs() {
    const QString locale = canonicalLanguageCode(loadSavedLocale());
    _themeMode = loadSavedThemeMode();
    _api->setLocaleCode(locale);
    applyLocale(locale);
    applyTheme(false);
    emit themeModeChanged();

    // Built before prefsLoadedChanged is emitted, as that signal also tells QML to read rootScreen
    // again.
    _rootScreen = new RootScreenState(_api, _catalog, this, _makeAudioPlayer);
    _rootScreen->start();
    _prefsLoaded = true;
    emit prefsLoadedChanged();
}

void OrvantaApp::_setLocale(const QString &locale) {
    persistLocale(locale);
    const QString code = canonicalLanguageCode(locale);
    _api->setLocaleCode(code);
    applyLocale(code);
}

void OrvantaApp::_setThemeMode(ThemeMode mode) {
    // Saved before the comparison, so choosing the mode already in use still writes it to the
    // store.
    persistThemeMode(mode);
    if (mode == _themeMode) {
        return;
    }
    _themeMode = mode;
    applyTheme(true);
    emit themeModeChanged();
}

void OrvantaApp::_cycleThemeMode() {
    _setThemeMode(nextThemeMode(_themeMode));
}

void OrvantaApp::applyLocale(const QString &locale) {
    // During _loadPrefs() the flag is still false, so a saved "en" is applied and announced
    // although _locale starts as "en".
    if (locale == _locale && _prefsLoaded) {
        return;
    }
    _locale = locale;
    _translations.apply(uiLanguage());
    emit localeChanged();
}

void OrvantaApp::applyTheme(bool animate) {
    const bool dark =
        _themeMode == ThemeMode::Dark || (_themeMode == ThemeMode::System && systemPrefersDark());
    _theme.setDark(dark, animate);
}

bool OrvantaApp::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        _themeMode == ThemeMode::System) {
        applyTheme(true);
    }
    return QObject::eventFilter(watched, event);
}
