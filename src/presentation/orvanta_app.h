#pragma once

#include "app_theme.h"
#include "app_translations.h"
#include "autostart_setting.h"
#include "components/snack_messages.h"
#include "core/app_theme_prefs.h"
#include "data/app_server_directory.h"
#include "screens/root_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

class ApiClient;

// The theme modes as `ThemeMode.System`, `ThemeMode.Light`, `ThemeMode.Dark` in QML.
struct ThemeModesForeign {
    Q_GADGET
    QML_FOREIGN(ThemeModes)
    QML_NAMED_ELEMENT(ThemeMode)
    QML_UNCREATABLE("Only its values are used")
};

// The app shell: the user's language and appearance (read from the preference store once,
// persisted on every change), the theme and texts that follow them, and the root screen.
// Views reach it as the singleton `OrvantaApp` of the engine it was attached to.
class OrvantaApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The language the user asked for, as a canonical language code.
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    // The supported language the interface shows for it.
    Q_PROPERTY(QString uiLanguage READ uiLanguage NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(ThemeModes::ThemeMode themeMode READ themeMode NOTIFY themeModeChanged)
    Q_PROPERTY(bool prefsLoaded READ prefsLoaded NOTIFY prefsLoadedChanged)
    Q_PROPERTY(AppTheme *theme READ theme CONSTANT)
    Q_PROPERTY(SnackMessages *snacks READ snacks CONSTANT)
    Q_PROPERTY(AutostartSetting *autostart READ autostart CONSTANT)
    // Whether Qt Quick draws with its software renderer, which draws no shader effects: the
    // style's shadows (drawn through a layer with a blur shader) must then be turned off, or the
    // controls under them are not drawn at all.
    Q_PROPERTY(bool softwareRendering READ softwareRendering CONSTANT)
    Q_PROPERTY(RootScreenState *rootScreen READ rootScreen NOTIFY prefsLoadedChanged)

public:
    // No default constructor: QML must take the attached instance through create().
    // `makeAudioPlayer` goes to the root screen (by default, players of the audio module).
    explicit OrvantaApp(QObject *parent, PlayerScreenState::AudioPlayerFactory makeAudioPlayer = {});
    ~OrvantaApp() override;

    // The instance attached to `engine`; QML asks for it through here.
    static OrvantaApp *create(QQmlEngine *engine, QJSEngine *);
    void attachTo(QQmlEngine *engine);

    // Steps 4 to 6 of start-up: the server catalogue from `catalogueOrigin`, the saved server
    // choice (or `serverOverride`, an origin given for this run) made the client's active
    // server, then run().
    QCoro::Task<void> connectAndRun(ApiClient *api, QString catalogueOrigin = defaultServerOrigin(),
                                    std::optional<QString> serverOverride = std::nullopt);
    // The last step of start-up: hands over the client and the catalogue, then reads the
    // saved choices on the next turn of the event loop and shows the root screen.
    void run(ApiClient *api, AppServersCatalog catalog);

    QString locale() const { return _locale; }
    QString uiLanguage() const;
    bool rightToLeft() const;
    ThemeMode themeMode() const { return _themeMode; }
    bool prefsLoaded() const { return _prefsLoaded; }
    static bool softwareRendering();
    AppTheme *theme() { return &_theme; }
    SnackMessages *snacks() { return &_snacks; }
    AutostartSetting *autostart() { return &_autostart; }
    RootScreenState *rootScreen() const { return _rootScreen; }

    Q_INVOKABLE void _setLocale(const QString &locale);
    Q_INVOKABLE void _setThemeMode(ThemeModes::ThemeMode mode);
    Q_INVOKABLE void _cycleThemeMode();

signals:
    void localeChanged();
    void themeModeChanged();
    void prefsLoadedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _loadPrefs();
    void applyLocale(const QString &locale);
    void applyTheme(bool animate);

    ApiClient *_api = nullptr;
    AppServersCatalog _catalog;
    QString _locale = QStringLiteral("en");
    ThemeMode _themeMode = ThemeMode::System;
    bool _prefsLoaded = false;
    AppTheme _theme;
    SnackMessages _snacks;
    AutostartSetting _autostart{platformAutostartEntry()};
    AppTranslations _translations;
    PlayerScreenState::AudioPlayerFactory _makeAudioPlayer;
    RootScreenState *_rootScreen = nullptr;
};
