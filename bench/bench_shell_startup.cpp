// Cold start of the app to the first frame of the login screen, and resident memory at that
// moment, against the floor of an app built on the Material style: a Quick Controls window with a
// text field and a button, in the same run. A bare Qt Quick window is measured too, for reference.
// The floors run from shell_startup_floor, beside this executable.
//   bench_shell_startup            runs them many times as fresh processes and prints the ratios
//   bench_shell_startup --app      the app's start-up; prints its first frame's report
//                                  (first_frame_report.h) at the login screen's first frame

#include "bench_common.h"
#include "first_frame_report.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "desktop_window.h"
#include "orvanta_app.h"
#include "rendering_backend.h"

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

constexpr double kTimeTarget = 1.4;
constexpr double kMemoryTarget = 1.25;
constexpr int kRuns = 9;

// The start-up of main(), step for step.
int runApp(QElapsedTimer &clock) {
    chooseRenderingBackend();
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
            reportFirstFrameAndQuit(clock);
        }
    });
    return QGuiApplication::exec();
}

struct Sample {
    double ms;
    double rssKb;
    std::map<QString, long> mappings;
};

// One fresh process; its time is taken from outside, from launch to the reported frame.
std::optional<Sample> measure(const QString &program, const QString &mode, const QProcessEnvironment &environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, {mode});
    if (!child.waitForReadyRead(30000)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    child.waitForFinished(10000);
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    const QByteArray &first = lines.first();
    Sample sample{ms, double(first.mid(first.indexOf("rss-kb=") + 7).toLong()), {}};
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3 && parts.first() == "map") {
            sample.mappings[QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2))] = parts[1].toLong();
        }
    }
    return sample;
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

    const QString self = QCoreApplication::applicationFilePath();
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/shell_startup_floor");
    QList<Sample> bare, app, controls;
    for (int run = 0; run < kRuns; ++run) {
        // Alternating, so that a slow moment of the machine hits all alike.
        const auto bareRun = measure(floor, QStringLiteral("--bare"), environment);
        const auto appRun = measure(self, QStringLiteral("--app"), environment);
        const auto controlsRun = measure(floor, QStringLiteral("--controls"), environment);
        if (!bareRun || !appRun || !controlsRun) {
            std::fprintf(stderr, "a run did not reach its first frame\n");
            return 2;
        }
        bare << *bareRun;
        app << *appRun;
        controls << *controlsRun;
    }
    const auto medianMs = [](const QList<Sample> &samples) {
        QList<double> values;
        for (const Sample &sample : samples) {
            values << sample.ms;
        }
        return median(values);
    };
    // The run of median resident memory, whose breakdown is shown.
    const auto medianByMemory = [](QList<Sample> samples) {
        std::sort(samples.begin(), samples.end(),
                  [](const Sample &a, const Sample &b) { return a.rssKb < b.rssKb; });
        return samples[samples.size() / 2];
    };
    const Sample appMemory = medianByMemory(app);
    const Sample controlsMemory = medianByMemory(controls);
    std::printf("shell start-up to the sign-in screen's first frame, medians of %d cold starts each (%s);\n"
                "floor: a Material Quick Controls window with a text field and a button\n",
                kRuns, qPrintable(environment.value(QStringLiteral("QT_QPA_PLATFORM"))));
    std::printf("  for reference, a bare Qt Quick window: %.0f ms, %.0f KiB\n", medianMs(bare),
                medianByMemory(bare).rssKb);
    const bool timeMet =
        reportRatio("start-up time to sign-in", medianMs(app), medianMs(controls), "ms", kTimeTarget);
    const bool memoryMet =
        reportRatio("start-up resident memory", appMemory.rssKb, controlsMemory.rssKb, "KiB", kMemoryTarget);
    printBreakdown("app's resident memory", appMemory.mappings, controlsMemory.mappings,
                   long(appMemory.rssKb - controlsMemory.rssKb));
    return timeMet && memoryMet ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--app") {
        QGuiApplication app(argc, argv);
        return runApp(clock);
    }
    QCoreApplication app(argc, argv);
    return drive();
}
