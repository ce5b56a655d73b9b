// CPU of the app while it plays, against the decoder's own cost. A real orvanta-devserver process
// serves the demo venue; the app itself (the window of main.cpp, signed in through its login screen
// as the demo player) plays the venue's longest MP3 track for 60 s with everything it does
// meanwhile: the player screen and its bar, the periodic sync, heartbeats, the realtime channel.
// The floor, player_cpu_floor beside this executable, is a bare Qt Quick window and a bare playbin
// playing the same track in a process of its own at the same time, so that the machine's slow and
// fast moments weigh on both alike. Each side counts its own process's CPU time (every thread, the
// decoder's included) in the same six windows of 10 s, of which the quietest, times six, counts.
// Target: ratio at most 1.5.
// Audio goes to the machine's sound server, or to a private PulseAudio null sink.

#include "data/track_disk_cache_io.h"
#include "devserver_fixture.h"
#include "orvanta_app.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "playback/playback_coordinator.h"
#include "player_bench.h"

#include <QGuiApplication>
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

// The floor's process, playing `url`; null when it does not play.
std::unique_ptr<QProcess> startFloor(const QString &url) {
    auto floor = std::make_unique<QProcess>();
    floor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    floor->start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/player_cpu_floor"),
        {url, QString::number(kSettleMs), QString::number(kPlayMs / kWindows), QString::number(kWindows)});
    if (!spinUntil([&] { return floor->canReadLine() || floor->state() == QProcess::NotRunning; }, 20000) ||
        floor->readLine().trimmed() != "playing") {
        return nullptr;
    }
    return floor;
}

// The floor's figure for the windows it was told to measure; -1 when it has none.
double floorCpu(QProcess &floor) {
    if (!spinUntil([&] { return floor.canReadLine() || floor.state() == QProcess::NotRunning; },
                   kSettleMs + kPlayMs + 20000)) {
        return -1;
    }
    const QByteArray line = floor.readLine().trimmed();
    return line.startsWith("cpu ") ? line.mid(4).toDouble() : -1;
}

// The app's figure. `beforeWindows` runs once its track plays, just before the windows start; the
// run fails when it returns false.
double appRun(const AppServerProfile &server, qint64 trackId, const std::function<bool()> &beforeWindows) {
    auto api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>());
    // The engine in-process: the bench runs from its own folder, where no audio module lies.
    OrvantaApp shell{nullptr, [] { return std::make_unique<GstAudioPlayer>(resolveStreamAddress); }};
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
    const auto plays = [&] { return coordinator->isPlayingForSync(); };
    if (!spinUntil(plays, 20000) || !beforeWindows()) {
        return -1;
    }
    const double cpu = cpuWhilePlaying(plays, kSettleMs, kPlayMs / kWindows, kWindows);
    window->hide();
    return cpu;
}

} // namespace

int main(int argc, char *argv[]) {
    offscreenWithoutDisplay();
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

    // The floor starts once the app plays, so that its track lasts the windows too.
    std::unique_ptr<QProcess> floorProcess;
    const double measured = appRun(profile, track->id, [&] {
        floorProcess = startFloor(track->url);
        if (!floorProcess) {
            std::fprintf(stderr, "the floor did not play\n");
        }
        return floorProcess && floorProcess->write("measure\n") > 0;
    });
    const double floor = floorProcess && measured > 0 ? floorCpu(*floorProcess) : -1;
    if (floorProcess) {
        floorProcess->kill();
        floorProcess->waitForFinished();
    }
    if (floor <= 0 || measured <= 0) {
        std::fprintf(stderr, "playback did not run through (floor %.3f s, app %.3f s)\n", floor, measured);
        return 2;
    }
    const double ratio = measured / floor;
    std::printf(
        "CPU while playing \"%s\" (%lld s, %s) for %d s, quietest of %d windows, the floor beside the app\n",
        qPrintable(track->title), static_cast<long long>(track->durationSeconds.value_or(0)),
        qPrintable(QUrl(track->url).fileName()), kPlayMs / 1000, kWindows);
    std::printf("%-40s measured %10.3f s    floor %10.3f s    ratio %5.2f   target <= %.2f   %s\n",
                "app CPU while playing", measured, floor, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "ok" : "OVER");
    server.stop();
    return ratio <= kTargetRatio ? 0 : 1;
}
