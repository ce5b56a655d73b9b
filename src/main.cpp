#include "core/build_config.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "desktop_window.h"
#include "orvanta_app.h"
#include "presentation/audio/qt_audio_player.h"
#include "process/log_file_sink.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

int main(int argc, char *argv[]) {
    // Before any media object exists: the backend is chosen once per process.
    QtAudioPlayer::selectMediaBackend();
    // 1. The binding to the platform.
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta"));
    LogFileSink logFile(logFolder() + QStringLiteral("/orvanta.log"));
    AppDebug::log(QStringLiteral("▶ Orvanta %1 started · pid %2")
                      .arg(appVersion())
                      .arg(QCoreApplication::applicationPid()));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // Declared first so that it outlives the shell, whose root screen holds on to it.
    std::unique_ptr<ApiClient> api;
    OrvantaApp shell{nullptr};
    QQmlApplicationEngine engine;
    shell.attachTo(&engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Main.qml")));
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        return 1;
    }

    // 2. The window where it was left, shown with the loading frame.
    initDesktopWindowBounds(window);
    // 3. The one API client.
    api = std::make_unique<ApiClient>();
    // 4 to 6. Catalogue, server choice, then the app itself; the window shows its loading frame meanwhile.
    startDetached(shell.connectAndRun(api.get()), lcOrvanta(), QStringLiteral("start-up"));
    return QGuiApplication::exec();
}
