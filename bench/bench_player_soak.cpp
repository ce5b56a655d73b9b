// Memory soak of the player: 500 track changes of 2 s tracks, half by a skip and half by the end of
// the track, through the player screen's state with the real Qt audio player (GStreamer, into the
// sound server or a private PulseAudio null sink), the real track cache and its downloads. The
// server is scripted; twelve tracks rotate, served over HTTP by a process of their own, so after
// the first round they play from the cache. Resident memory and open files are taken after 50
// changes (the floor) and after 500 more (measured). Targets: growth under 10 MB, no more open
// files. A failure of the audio ends the run: the change it brings is neither a skip nor an end.

#include "data/http_client.h"
#include "data/track_disk_cache_io.h"
#include "player_bench.h"
#include "player_screen_state.h"
#include "playback/playback_coordinator.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_player_repository.h"

#include <QGuiApplication>

#include <cstdio>

using namespace std::chrono_literals;
using namespace player_bench;

namespace {

constexpr int kTracks = 12;
constexpr int kWarmupChanges = 50;
constexpr int kChanges = 500;
constexpr double kGrowthLimitMb = 10.0;

class NoAuth final : public AuthRepository {
public:
    QCoro::Task<LoginResponse> login(LoginAppRole, QString, QString) override { co_return LoginResponse(); }
    QCoro::Task<void> logout() override { co_return; }
    QCoro::Task<bool> hasToken() override { co_return true; }
    QCoro::Task<QString> sendFeedback(QString, QString, QString) override { co_return QString(); }
};

} // namespace

int main(int argc, char *argv[]) {
    offscreenWithoutDisplay();
    PrivateNullSink sound;
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QGuiApplication::setApplicationName(QStringLiteral("Orvanta"));
    qInstallMessageHandler(&dropLog);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString audioFile = home.filePath(QStringLiteral("tone.wav"));
    audio_fixtures::writeFile(audioFile, audio_fixtures::sineWav(2s, 44100));
    QProcess files;
    files.start(QStringLiteral("node"),
                {QCoreApplication::applicationDirPath() + QStringLiteral("/file_server.mjs"), audioFile});
    if (!files.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the file server did not start\n");
        return 2;
    }
    const int port = files.readLine().trimmed().toInt();

    FakePlayerRepository repository;
    // The file server is plain http, as the audio of an API served over http may be.
    HttpClientOptions options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
    HttpClient api(options);
    repository.http = &api;
    PlaylistPayload playlist;
    playlist.id = 1;
    playlist.mode = QStringLiteral("manual");
    playlist.name = QStringLiteral("Soak");
    QList<PlayerTrackPayload> tracks;
    for (qint64 id = 1; id <= kTracks; ++id) {
        tracks << audio_fixtures::track(id,
                                        QStringLiteral("http://127.0.0.1:%1/tracks/%2.wav").arg(port).arg(id),
                                        2, QStringLiteral("Tone %1").arg(id));
        PlaylistTrackSummary row;
        row.id = id;
        row.title = tracks.last().title;
        playlist.tracks << row;
    }
    repository.initResponse.location.id = 1;
    repository.initResponse.playlist = playlist;
    repository.nextTracks = {tracks.first()};
    repository.nextAfterStart = [&tracks](qint64 startedId) {
        return std::optional(tracks.at(int(startedId % kTracks)));
    };

    NoAuth auth;
    QString audioFailure;
    PlayerScreenState state(
        &auth, &repository,
        [&audioFailure] {
            auto player = std::make_unique<GstAudioPlayer>(resolveStreamAddress);
            QObject::connect(
                player.get(), &AudioPlayer::errorOccurred, player.get(),
                [&audioFailure](const AudioPlayerError &error) { audioFailure = error.message; });
            return player;
        },
        [] {});
    state.start();
    if (!spinUntil([&] { return !state.loading(); }, 20000) || state.hasBootError()) {
        std::fprintf(stderr, "the player did not boot: %s\n", qPrintable(state.bootError()));
        return 2;
    }
    PlaybackCoordinator &coordinator = *state.coordinator();
    state.bar()->playOrPause();

    // One change: by a skip, or by letting the track run out; done once the next track plays.
    // The next track is the one prefetched for the current one, not one left from before it.
    const auto failed = [&] { return !audioFailure.isEmpty(); };
    const auto nextKnown = [&] {
        return coordinator.prefetchedNext() &&
               coordinator.prefetchedNext()->id != coordinator.currentTrackId() &&
               coordinator.busyDepth() == 0;
    };
    const auto change = [&](int index) {
        if (!spinUntil([&] { return failed() || nextKnown(); }, 20000) || failed()) {
            return false;
        }
        const qint64 next = coordinator.prefetchedNext()->id;
        if (index % 2 == 0) {
            state.bar()->skipNext();
        } else if (!spinUntil([&] { return state.bar()->totalKnown(); })) {
            return false;
        } else {
            state.bar()->endSeek((state.bar()->total() - 300ms).count() /
                                 double(state.bar()->total().count()));
        }
        const auto nextPlays = [&] {
            return coordinator.currentTrackId() == next && coordinator.isPlayingForSync() &&
                   coordinator.busyDepth() == 0;
        };
        const bool changed = spinUntil([&] { return failed() || nextPlays(); }, 20000) && !failed();
        // What the scripted server records is not the player's memory.
        repository.calls.clear();
        repository.syncs.clear();
        return changed;
    };

    const auto reportMissed = [&](const char *what, int index) {
        std::fprintf(stderr, "%s %d did not happen%s%s\n", what, index,
                     audioFailure.isEmpty() ? "" : ": the audio failed: ", qPrintable(audioFailure));
    };
    for (int i = 0; i < kWarmupChanges; ++i) {
        if (!change(i)) {
            reportMissed("warm-up change", i);
            return 2;
        }
    }
    spinFor(500);
    const long floorKb = residentKb();
    const qsizetype floorFiles = openFiles();
    for (int i = 0; i < kChanges; ++i) {
        if (!change(i)) {
            reportMissed("change", i);
            return 2;
        }
    }
    spinFor(500);
    const long measuredKb = residentKb();
    const qsizetype measuredFiles = openFiles();

    const double growthMb = (measuredKb - floorKb) / 1024.0;
    const bool ok = growthMb < kGrowthLimitMb && measuredFiles <= floorFiles;
    std::printf("player soak: %d track changes of 2 s tracks after %d to warm up\n", kChanges,
                kWarmupChanges);
    std::printf(
        "%-40s measured %10.1f MB   floor %10.1f MB   ratio %5.2f   growth %.1f MB (target < %.0f)   %s\n",
        "resident memory after the changes", measuredKb / 1024.0, floorKb / 1024.0,
        double(measuredKb) / double(floorKb), growthMb, kGrowthLimitMb,
        growthMb < kGrowthLimitMb ? "ok" : "OVER");
    std::printf("%-40s measured %10lld      floor %10lld      ratio %5.2f   target: no growth   %s\n",
                "open files after the changes", static_cast<long long>(measuredFiles),
                static_cast<long long>(floorFiles), double(measuredFiles) / double(floorFiles),
                measuredFiles <= floorFiles ? "ok" : "OVER");
    state.dispose();
    spinFor(200);
    files.kill();
    files.waitForFinished();
    return ok ? 0 : 1;
}
