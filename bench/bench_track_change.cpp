// A change of track from the cache: skipToNext with the next track prefetched and complete in
// the cache, until the audio player reports playing. Floor: a bare QMediaPlayer given the same
// file (setSource, play on loaded, until playing), measured in the same run.

#include "data/track_disk_cache_io.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "playback/playback_coordinator.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

constexpr int kRounds = 5;
constexpr int kChangesPerRound = 10;

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void waitUntil(const std::function<bool()> &condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000) {
            std::fprintf(stderr, "timed out waiting\n");
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// setSource, play as soon as it is loaded, until the player says it plays.
double rawChangeMs(QMediaPlayer &player, const QUrl &file) {
    player.stop();
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    const auto loaded = QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](auto status) {
        if (status == QMediaPlayer::LoadedMedia) {
            player.play();
        }
    });
    const auto playing = QObject::connect(&player, &QMediaPlayer::playbackStateChanged, [&](auto state) {
        if (state == QMediaPlayer::PlayingState && elapsed < 0) {
            elapsed = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    clock.start();
    player.setSource(file);
    if (elapsed < 0) {
        loop.exec();
    }
    QObject::disconnect(loaded);
    QObject::disconnect(playing);
    return elapsed;
}

// skipToNext with the next track prefetched, until the player reports playing.
double coordinatorChangeMs(PlaybackCoordinator &coordinator, AudioPlayer &player) {
    waitUntil([&] { return coordinator.prefetchedNext().has_value() && player.playing(); });
    QElapsedTimer clock;
    double elapsed = -1;
    const auto playing =
        QObject::connect(&player, &AudioPlayer::playerStateChanged, [&](AudioPlayerState state) {
            if (state.playing && elapsed < 0) {
                elapsed = clock.nsecsElapsed() / 1e6;
            }
        });
    clock.start();
    runTask(coordinator.skipToNext());
    waitUntil([&] { return elapsed >= 0; });
    QObject::disconnect(playing);
    return elapsed;
}

} // namespace

int main(int argc, char **argv) {
    // The floor's backend, chosen once per process before its first media object.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));

    // Two complete cached tracks; the coordinator switches between them.
    FakePlayerRepository repository;
    GstAudioPlayer player(resolveStreamAddress);
    PlaybackCoordinator coordinator(&repository, &player, {}, {});
    runTask(coordinator.bootstrap());
    TrackDiskCache &cache = coordinator.diskCache();
    QList<QUrl> files;
    QList<PlayerTrackPayload> tracks;
    for (qint64 id = 1; id <= 2; ++id) {
        const PlayerTrackPayload record =
            audio_fixtures::track(id, QStringLiteral("http://127.0.0.1:9/a.wav"), 3);
        const QString path = cache.directory() + QStringLiteral("/%1.wav").arg(id);
        audio_fixtures::writeFile(path, audio_fixtures::sineWav(3s));
        OrderedJsonObject meta;
        meta.insert(QStringLiteral("file_suffix"), QStringLiteral(".wav"))
            .insert(QStringLiteral("track"), record.toJson());
        audio_fixtures::writeFile(cache.directory() + QStringLiteral("/%1.json").arg(id), meta.toJson());
        runTask(cache.recordPlaybackHit(id));
        files << QUrl::fromLocalFile(path);
        tracks << record;
    }
    repository.nextTracks = {tracks[0]};
    repository.nextAfterStart = [&tracks](qint64 started) { return tracks[started == 1 ? 1 : 0]; };
    runTask(coordinator.prepareQueue());

    QMediaPlayer raw;
    QAudioOutput rawOutput;
    raw.setAudioOutput(&rawOutput);

    QList<double> measured;
    QList<double> floor;
    for (int round = 0; round < kRounds; ++round) {
        runTask(coordinator.pause());
        for (int change = 0; change < kChangesPerRound; ++change) {
            floor << rawChangeMs(raw, files[change % 2]);
        }
        raw.stop();
        runTask(coordinator.userPressedPlayOrResume());
        for (int change = 0; change < kChangesPerRound; ++change) {
            measured << coordinatorChangeMs(coordinator, player);
        }
    }
    runTask(coordinator.dispose());

    const double ours = median(measured);
    const double bare = median(floor);
    std::printf("track change from the cache: measured %.1f ms · floor %.1f ms (bare QMediaPlayer setSource "
                "+ play) · "
                "ratio %.2f (target ≤ 1.3) · medians of %d changes each\n",
                ours, bare, ours / bare, kRounds * kChangesPerRound);
    return 0;
}
