// The floor of bench_player_footprint and bench_player_restart, in an executable of its own that
// links only Qt Quick and GStreamer: in the benchmark's executable it would map every library the
// app links, and the floor would not be the toolkit's.
//   player_footprint_floor <uri>   a bare Qt Quick window and a bare playbin (bare_player.h)
//                                  playing <uri>; prints "playing" or "not playing" as it starts
//                                  or stops playing

#include "bare_player.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_footprint_floor <uri>\n");
        return 64;
    }
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(kBareWindowQml);
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    const BarePlaybin player(argv[1], [](bool playing) {
        std::printf("%s\n", playing ? "playing" : "not playing");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}
