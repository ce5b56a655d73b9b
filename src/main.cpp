#include "core/build_config.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/player_playing_store.h"
#include "desktop_window.h"
#include "orvanta_app.h"
#include "process/command_line.h"
#include "process/heartbeat.h"
#include "process/log_file_sink.h"
#include "process/single_instance.h"
#include "process/stop_signals.h"
#include "process/supervisor.h"
#include "rendering_backend.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <optional>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

namespace {

// A stop from outside (SIGTERM: a shutdown, a service manager, the supervisor; SIGINT: Ctrl+C)
// quits as closing the window does: the bounds and the volume are saved, the player is released,
// the status is 0. It is no pause of anyone's, though: the flag that makes the next start play on,
// which releasing the player clears, is put back once the player is gone.
class StopFromOutside {
public:
    explicit StopFromOutside(QObject *context) {
        onStopSignals(context, [this](int signal) {
            if (!_playing) {
                AppDebug::log(
                    QStringLiteral("⏹ %1 · saving and quitting")
                        .arg(signal == SIGINT ? QStringLiteral("SIGINT") : QStringLiteral("SIGTERM")));
                _playing = PlayerPlayingStore::wasPlaying();
            }
            QCoreApplication::quit();
        });
    }
    ~StopFromOutside() {
        if (_playing) {
            PlayerPlayingStore::write(*_playing);
        }
    }
    Q_DISABLE_COPY_MOVE(StopFromOutside)

private:
    std::optional<bool> _playing;
};

int runApp(int &argc, char **argv, const std::optional<QString> &serverOverride) {
    // 1. The binding to the platform, and the one instance of this user and configuration.
    QGuiApplication app(argc, argv);
    SingleInstance instance;
    if (!instance.claim()) {
        return instance.handOverToRunning();
    }
    LogFileSink logFile(logFolder() + QStringLiteral("/orvanta.log"));
    const Heartbeat heartbeat;
    AppDebug::log(QStringLiteral("▶ Orvanta %1 started · pid %2")
                      .arg(appVersion())
                      .arg(QCoreApplication::applicationPid()));
    AppDebug::log(QStringLiteral("rendering · %1").arg(chooseRenderingBackend()));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Before the shell, which is gone when this acts at the end.
    const StopFromOutside stopFromOutside(&app);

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

    // 2. The window where it was left, shown with the loading frame; a later start raises it.
    initDesktopWindowBounds(window);
    QObject::connect(&instance, &SingleInstance::raiseRequested, window, [window] { bringToFront(window); });
    // 3. The one API client.
    api = std::make_unique<ApiClient>();
    // 4 to 6. Catalogue, server choice, then the app itself; the window shows its loading frame meanwhile.
    startDetached(
        shell.connectAndRun(api.get(), serverOverride.value_or(defaultServerOrigin()), serverOverride),
        lcOrvanta(), QStringLiteral("start-up"));
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationVersion(appVersion());
    const CommandLine command(CommandLine::argumentsOf(argc, argv));
    if (command.action() == CommandLine::Action::Run) {
        return runApp(argc, argv, command.serverOrigin());
    }
    // The rest never shows a window: no GUI application, no instance lock.
    QCoreApplication core(argc, argv);
    if (command.action() == CommandLine::Action::Supervise) {
        LogFileSink logFile(logFolder() + QStringLiteral("/supervisor.log"));
        return runSupervisor(QCoreApplication::applicationFilePath(), command.childArguments());
    }
    return command.answer();
}
