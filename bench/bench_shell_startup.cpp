// Cold start of the app to the first frame of the login screen, and resident memory at that
// moment, against a bare Qt Quick window of the same size (the floor), in the same run.
//   bench_shell_startup            runs both many times as fresh processes and prints the ratios
//   bench_shell_startup --bare     one bare window; prints "frame-ms=<n> rss-kb=<n>" at its first frame
//   bench_shell_startup --app      the app's start-up, the same line at the login screen's first frame
//   bench_shell_startup --controls a Quick Controls window in the Material style with a text field
//                                  and a button: what the style alone costs, printed for reference

#include "bench_common.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "desktop_window.h"
#include "orvanta_app.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

namespace {

constexpr double kTimeTarget = 1.5;
constexpr double kMemoryTarget = 1.3;
constexpr int kRuns = 9;

void reportAndQuit(const QElapsedTimer &clock) {
    std::printf("frame-ms=%lld rss-kb=%ld\n", static_cast<long long>(clock.elapsed()), residentKb());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

int runBare(QElapsedTimer &clock) {
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 600; height: 720; visible: true; color: \"white\" }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, [&clock] { reportAndQuit(clock); });
    return QGuiApplication::exec();
}

int runControls(QElapsedTimer &clock) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 600; height: 720; visible: true\n"
                    "  Column { TextField { placeholderText: \"Login\" } Button { text: \"Sign in\" } } }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, [&clock] { reportAndQuit(clock); });
    return QGuiApplication::exec();
}

// The start-up of main(), step for step.
int runApp(QElapsedTimer &clock) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Declared first so that it outlives the shell, whose root screen holds on to it.
    std::unique_ptr<ApiClient> api;
    OrvantaApp shell{nullptr};
    QQmlApplicationEngine engine;
    shell.attachTo(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    initDesktopWindowBounds(window);
    api = std::make_unique<ApiClient>();
    startDetached(shell.connectAndRun(api.get()), lcOrvanta(), QStringLiteral("start-up"));
    bool loginShown = false;
    QObject::connect(window, &QQuickWindow::afterAnimating, [&] {
        loginShown = loginShown ||
                     (shell.rootScreen() && shell.rootScreen()->screen() == RootScreenState::Screen::Login);
    });
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (loginShown) {
            reportAndQuit(clock);
        }
    });
    return QGuiApplication::exec();
}

struct Sample {
    double ms;
    double rssKb;
};

// One fresh process; its time is taken from outside, from launch to the reported frame.
std::optional<Sample> measure(const QString &mode, const QProcessEnvironment &environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForReadyRead(30000)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(10000);
    const long rss = line.mid(line.indexOf("rss-kb=") + 7).toLong();
    return Sample{ms, double(rss)};
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int drive() {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvanta*=false"));

    QList<double> bareMs, appMs, bareKb, appKb, controlsMs, controlsKb;
    for (int run = 0; run < kRuns; ++run) {
        // Alternating, so that a slow moment of the machine hits both alike.
        const auto bare = measure(QStringLiteral("--bare"), environment);
        const auto app = measure(QStringLiteral("--app"), environment);
        const auto controls = measure(QStringLiteral("--controls"), environment);
        if (!bare || !app || !controls) {
            std::fprintf(stderr, "a run did not reach its first frame\n");
            return 2;
        }
        bareMs << bare->ms;
        appMs << app->ms;
        bareKb << bare->rssKb;
        appKb << app->rssKb;
        controlsMs << controls->ms;
        controlsKb << controls->rssKb;
    }
    const double timeRatio = median(appMs) / median(bareMs);
    const double memoryRatio = median(appKb) / median(bareKb);
    std::printf(
        "shell start-up, median of %d cold starts each (offscreen unless QT_QPA_PLATFORM says otherwise)\n",
        kRuns);
    std::printf("  bare Qt Quick window: %.0f ms to first frame, %.0f KiB resident\n", median(bareMs),
                median(bareKb));
    std::printf("  app, login screen:    %.0f ms to first frame, %.0f KiB resident\n", median(appMs),
                median(appKb));
    std::printf(
        "  for reference, a Material Quick Controls window: %.0f ms, %.0f KiB (ratios %.2f and %.2f)\n",
        median(controlsMs), median(controlsKb), median(controlsMs) / median(bareMs),
        median(controlsKb) / median(bareKb));
    std::printf("  time ratio   %.2f (target <= %.1f)\n", timeRatio, kTimeTarget);
    std::printf("  memory ratio %.2f (target <= %.1f)\n", memoryRatio, kMemoryTarget);
    const bool met = timeRatio <= kTimeTarget && memoryRatio <= kMemoryTarget;
    std::printf("  %s\n", met ? "within target" : "OVER TARGET");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--bare" || mode == "--app" || mode == "--controls") {
        QGuiApplication app(argc, argv);
        return mode == "--bare" ? runBare(clock) : mode == "--app" ? runApp(clock) : runControls(clock);
    }
    QCoreApplication app(argc, argv);
    return drive();
}
