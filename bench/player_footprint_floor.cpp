// The floor of bench_player_footprint, in an executable of its own that links only Qt Quick and
// Qt Multimedia: in the benchmark's executable it would map every library the app links, and the
// floor would not be the toolkit's.
//   player_footprint_floor <url>   a bare Qt Quick window and a QMediaPlayer streaming <url>;
//                                  prints "playing" or "not playing" as its player's state changes

#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_footprint_floor <url>\n");
        return 64;
    }
    // The backend the app plays through.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nWindow { width: 1000; height: 720; visible: true; color: \"white\" }");
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    QObject::connect(&player, &QMediaPlayer::playbackStateChanged, [](QMediaPlayer::PlaybackState state) {
        std::printf("%s\n", state == QMediaPlayer::PlayingState ? "playing" : "not playing");
        std::fflush(stdout);
    });
    player.setSource(QUrl(QString::fromUtf8(argv[1])));
    player.play();
    return QGuiApplication::exec();
}
