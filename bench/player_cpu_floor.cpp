// The floor of bench_player_cpu: a bare Qt Quick window and a bare playbin (bare_player.h), in a
// process of its own that plays beside the app and measures the same windows, so that a slow or a
// fast minute of the machine weighs on both alike (measured one after the other, the floor alone
// came out anywhere from 0.25 to 0.37 s from run to run).
//   player_cpu_floor <uri> <settle-ms> <window-ms> <windows>
// Prints "playing" once its player plays; on a line "measure" on its standard input it measures
// (cpu_windows.h), prints "cpu <seconds>" (-1 when the playback stopped) and exits.

#include "bare_player.h"
#include "cpu_windows.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: player_cpu_floor <uri> <settle-ms> <window-ms> <windows>\n");
        return 64;
    }
    QGuiApplication app(argc, argv);
    const int settleMs = QByteArray(argv[2]).toInt();
    const int windowMs = QByteArray(argv[3]).toInt();
    const int windows = QByteArray(argv[4]).toInt();
    QQmlApplicationEngine engine;
    engine.loadData(kBareWindowQml);
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    bool told = false;
    const BarePlaybin player(argv[1], [&told](bool playing) {
        if (playing && !std::exchange(told, true)) {
            std::printf("playing\n");
            std::fflush(stdout);
        }
    });
    const auto playing = [&player] { return player.playing(); };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t size = read(STDIN_FILENO, line, sizeof line - 1);
        if (size <= 0) {
            QCoreApplication::exit(1); // the benchmark is gone
            return;
        }
        if (QByteArray(line, size).trimmed() != "measure") {
            return;
        }
        input.setEnabled(false);
        const double cpu =
            playing() ? player_bench::cpuWhilePlaying(playing, settleMs, windowMs, windows) : -1;
        std::printf("cpu %.6f\n", cpu);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QGuiApplication::exec();
}
