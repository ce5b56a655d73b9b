// A change of track from the cache: skipToNext with the next track prefetched and complete in
// the cache, until the audio player reports playing (the new source has prerolled and is asked
// to play). Floor: a bare playbin changing to the same file (READY, the file's uri, PLAYING)
// until it has prerolled it, measured in the same run.

#include "data/track_disk_cache_io.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "playback/playback_coordinator.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"

#include "bench_common.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

constexpr int kRounds = 5;
constexpr int kChangesPerRound = 10;
constexpr double kTarget = 1.3;

// Takes the list by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: 50 samples give index 25 of the sorted list. The
// list must not be empty.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ends the whole process with status 1 after ten seconds, so callers can rely on the condition
// holding once this returns.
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

// The next message of `types` from the playbin; fails the run after 10 s.
GstMessage *nextMessage(GstElement *playbin, GstMessageType types) {
    GstBus *bus = gst_element_get_bus(playbin);
    GstMessage *message =
        gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(types | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        std::fprintf(stderr, "the bare playbin %s\n", message ? "failed" : "timed out");
        std::exit(1);
    }
    return message;
}

// READY, the file's uri, PLAYING, until the pipeline has prerolled it (its asynchronous change is
// done). Then, not timed, until it plays, so that the next change leaves a playing pipeline as
// the app's does.
double rawChangeMs(GstElement *playbin, const QUrl &file) {
    QElapsedTimer clock;
    clock.start();
    gst_element_set_state(playbin, GST_STATE_READY);
    g_object_set(playbin, "uri", file.toEncoded().constData(), nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    gst_message_unref(nextMessage(playbin, GST_MESSAGE_ASYNC_DONE));
    const double elapsed = clock.nsecsElapsed() / 1e6;
    for (GstState now = GST_STATE_VOID_PENDING; now != GST_STATE_PLAYING;) {
        GstMessage *message = nextMessage(playbin, GST_MESSAGE_STATE_CHANGED);
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(playbin)) {
            gst_message_parse_state_changed(message, nullptr, &now, nullptr);
        }
        gst_message_unref(message);
    }
    return elapsed;
}

// skipToNext with the next track prefetched, until the player reports playing.
double coordinatorChangeMs(PlaybackCoordinator &coordinator, AudioPlayer &player) {
    // Waiting here, before the clock starts, keeps the prefetch out of the measured time.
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
    // The skip's task may finish before the player has reported playing, so the end is taken from
    // the signal and not from the task.
    waitUntil([&] { return elapsed >= 0; });
    QObject::disconnect(playing);
    return elapsed;
}

} // namespace

int main(int argc, char **argv) {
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

    // Audio only, as the app's playbin (GST_PLAY_FLAG_AUDIO).
    gst_init(nullptr, nullptr);
    GstElement *raw = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr)));
    g_object_set(raw, "flags", 1U << 1, nullptr);

    QList<double> measured;
    QList<double> floor;
    for (int round = 0; round < kRounds; ++round) {
        runTask(coordinator.pause());
        for (int change = 0; change < kChangesPerRound; ++change) {
            floor << rawChangeMs(raw, files[change % 2]);
        }
        gst_element_set_state(raw, GST_STATE_READY);
        runTask(coordinator.userPressedPlayOrResume());
        for (int change = 0; change < kChangesPerRound; ++change) {
            measured << coordinatorChangeMs(coordinator, player);
        }
    }
    runTask(coordinator.dispose());
    gst_element_set_state(raw, GST_STATE_NULL);
    gst_object_unref(raw);

    std::printf("track change from the cache, medians of %d changes each; floor: a bare playbin changing "
                "to the same file\n",
                kRounds * kChangesPerRound);
    return reportRatio("track change from the cache", median(measured), median(floor), "ms", kTarget) ? 0 : 1;
}
