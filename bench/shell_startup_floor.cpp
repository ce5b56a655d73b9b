// The floors of bench_shell_startup, in an executable of their own that links only Qt Quick and
// Quick Controls: in the app's executable they would map every library the app links, and the
// floor would not be the toolkit's.
//   shell_startup_floor --bare      a bare Qt Quick window
//   shell_startup_floor --controls  a Material Quick Controls window with a text field and a button
// Each prints its first frame's report (first_frame_report.h) and exits.

#include "first_frame_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char *argv[]) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode != "--bare" && mode != "--controls") {
        std::fprintf(stderr, "usage: shell_startup_floor --bare|--controls\n");
        return 64;
    }
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (mode == "--bare") {
        engine.loadData("import QtQuick\nWindow { width: 600; height: 720; visible: true; color: \"white\" }");
    } else {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                        "ApplicationWindow { width: 600; height: 720; visible: true\n"
                        "  Column { TextField { placeholderText: \"Login\" } Button { text: \"Sign in\" } } }");
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    QObject::connect(window, &QQuickWindow::frameSwapped, [&clock] { reportFirstFrameAndQuit(clock); });
    return QGuiApplication::exec();
}
