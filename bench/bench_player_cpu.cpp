// CPU of the app while it plays, against the decoder's own cost. A real orvanta-devserver process
// serves the demo venue; the floor is a bare QMediaPlayer with a QAudioOutput playing the venue's
// longest MP3 track for 60 s; then the app itself (the window of main.cpp, signed in through its
// login screen as the demo player) plays the same track for 60 s with everything it does meanwhile:
// the player screen and its bar, the periodic sync, heartbeats, the realtime channel. Both are
// this process's CPU time (every thread, the decoder's included), taken in six windows of 10 s of
// which the quietest, times six, counts. Target: ratio at most 1.5.
// Audio goes to the machine's sound server, or to a private PulseAudio null sink.

#include "devserver_fixture.h"
#include "orvanta_app.h"
#include "player_bench.h"
#include "presentation/audio/playback_coordinator.h"
#include "presentation/audio/qt_audio_player.h"

#include <QAudioOutput>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace player_bench;
using test_support::runTask;

namespace {

constexpr int kPlayMs = 60000;
constexpr int kSettleMs = 2000;
constexpr int kWindows = 6;
constexpr double kTargetRatio = 1.5;

// CPU seconds per kPlayMs of play: kPlayMs is played in kWindows windows after kSettleMs, and the
// quietest window, scaled up, stands for the whole (a shared machine disturbs some windows; the
// quietest one shows what the playing itself costs). -1 when playback stops.
double cpuWhilePlaying(const std::function<bool()> &playing) {
    if (!spinUntil(playing, 20000)) {
        return -1;
    }
    spinFor(kSettleMs);
    double quietest = -1;
    for (int window = 0; window < kWindows; ++window) {
        const double start = cpuSeconds();
        spinFor(kPlayMs / kWindows);
        const double spent = cpuSeconds() - start;
        if (!playing()) {
            return -1;
        }
        quietest = quietest < 0 ? spent : std::min(quietest, spent);
    }
    return quietest * kWindows;
}

double floorRun(const QString &url) {
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    player.setSource(QUrl(url));
    player.play();
    const double cpu = cpuWhilePlaying([&] { return player.playbackState() == QMediaPlayer::PlayingState; });
    player.stop();
    return cpu;
}

double appRun(const AppServerProfile &server, qint64 trackId) {
    auto api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>());
    // The engine in-process: the bench runs from its own folder, where no audio module lies.
    OrvantaApp shell{nullptr, [] { return std::make_unique<QtAudioPlayer>(); }};
    QQmlApplicationEngine engine;
    shell.attachTo(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        return -1;
    }
    window->show();
    api->setActiveServer(server);
    shell.run(api.get(), AppServersCatalog{{server}});
    if (!spinUntil([&] { return shell.rootScreen() && shell.rootScreen()->loginScreen(); })) {
        return -1;
    }
    LoginScreenState *login = shell.rootScreen()->loginScreen();
    login->setLogin(QStringLiteral("demo-player"));
    login->setPassword(QStringLiteral("player-demo"));
    login->submit();
    PlayerScreenState *player = nullptr;
    if (!spinUntil([&] {
            player = shell.rootScreen()->playerScreen();
            return player && player->coordinator() && !player->loading();
        })) {
        return -1;
    }
    PlaybackCoordinator *coordinator = player->coordinator();
    const TrackListModel *tracks = player->tracks();
    for (int row = 0; row < tracks->count(); ++row) {
        if (tracks->track(row)->id == trackId) {
            player->playTrack(row);
        }
    }
    if (!spinUntil(
            [&] { return coordinator->currentTrackId() == trackId && coordinator->busyDepth() == 0; })) {
        return -1;
    }
    player->bar()->playOrPause();
    const double cpu = cpuWhilePlaying([&] { return coordinator->isPlayingForSync(); });
    window->hide();
    return cpu;
}

} // namespace

int main(int argc, char *argv[]) {
    offscreenWithoutDisplay();
    selectMediaBackend();
    PrivateNullSink sound;
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qInstallMessageHandler(&dropLog);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    DevServerProcess server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const AppServerProfile profile = devServerProfile(server.origin(), server.realtimePort());
    SignedIn reader(profile, LoginAppRole::Player, QStringLiteral("demo-player"),
                    QStringLiteral("player-demo"));
    const std::optional<PlayerTrackPayload> track =
        trackToPlay(reader.repository, (kSettleMs + kPlayMs) / 1000 + 4);
    if (!track) {
        std::fprintf(stderr, "the venue has no track long enough\n");
        return 2;
    }

    const double floor = floorRun(track->url);
    const double measured = appRun(profile, track->id);
    if (floor <= 0 || measured <= 0) {
        std::fprintf(stderr, "playback did not run through (floor %.3f s, app %.3f s)\n", floor, measured);
        return 2;
    }
    const double ratio = measured / floor;
    std::printf("CPU while playing \"%s\" (%lld s, %s) for %d s, quietest of %d windows\n",
                qPrintable(track->title), static_cast<long long>(track->durationSeconds.value_or(0)),
                qPrintable(QUrl(track->url).fileName()), kPlayMs / 1000, kWindows);
    std::printf("%-40s measured %10.3f s    floor %10.3f s    ratio %5.2f   target <= %.2f   %s\n",
                "app CPU while playing", measured, floor, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "ok" : "OVER");
    server.stop();
    return ratio <= kTargetRatio ? 0 : 1;
}
