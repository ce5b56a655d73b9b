// What a venue's player does after a power cut, against the toolkit's floor, in one run. A real
// orvanta-devserver serves the demo venue, whose playlist is cut down to its longest MP3 track:
//   the app      the release binary as a fresh process, as the venue's machine starts it again:
//                its sign-in stored, music meant to be playing, the track complete in its cache
//                (a first run of the app filled it), the service up;
//   the floor    player_footprint_floor, beside this executable: a bare Qt Quick window and a
//                bare playbin playing the same file from the app's cache.
// Each figure is the time from the start of the process to its first audible sample on the
// private null sink (heard as the end-to-end tests hear it: tests/e2e/sink_sampler.h). Each is a
// fresh process, alternating, five times; each run ends with SIGKILL, as the power goes, and the
// next starts once the sink is silent. The medians count.
// Run under tests/support/run_isolated.sh --keyring --audio, as bench/run does.
//   bench_player_restart   runs both and prints the ratio

#include "data/track_disk_cache_io.h"
#include "player_venue.h"
#include "sink_sampler.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace player_bench;
using test_support::runTask;

namespace {

constexpr int kRuns = 5;
constexpr double kTarget = 1.5;
constexpr int kFirstSoundTimeoutMs = 30000;
// Beyond this the sampler lost audio and a measurement means nothing.
constexpr qint64 kMaxSamplerLagMs = 1000;

// The complete tracks of the app's cache, as its order file lists them.
QList<qint64> cachedTracks() {
    QFile order(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                    .filePath(QStringLiteral("orvanta_track_cache/lru_order.json")));
    QList<qint64> ids;
    if (order.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &id :
             QJsonDocument::fromJson(order.readAll()).object().value("ids").toArray()) {
            ids.append(id.toInteger());
        }
    }
    return ids;
}

class Runs {
public:
    Runs(SinkSampler &sink, QProcessEnvironment environment)
        : _sink(sink)
        , _environment(std::move(environment)) {}

    // Milliseconds from the start of a fresh process of `program` to its first sound, killed
    // then; -1 when it made none in time. `whileRunning` runs once it sounds, before the kill.
    qint64 firstSoundMs(
        const QString &program, const QStringList &arguments,
        const std::function<bool()> &whileRunning = [] { return true; }) {
        // The last run's sound is out of the sink first.
        spinFor(500);
        if (!spinUntil([this] { return !_sink.firstSoundAfter(steadyNowMs() - 500).has_value(); }, 10000)) {
            std::fprintf(stderr, "the sink does not fall silent\n");
            return -1;
        }
        QProcess child;
        const qint64 start = steadyNowMs();
        if (!startChild(child, program, arguments, _environment)) {
            return -1;
        }
        std::optional<qint64> first;
        spinUntil([&] { return (first = _sink.firstSoundAfter(start)).has_value(); }, kFirstSoundTimeoutMs);
        const bool ran = first && whileRunning();
        child.kill();
        child.waitForFinished();
        if (_sink.lagMs() > kMaxSamplerLagMs) {
            std::fprintf(stderr, "the sampler lost audio: %lld ms behind\n",
                         static_cast<long long>(_sink.lagMs()));
            return -1;
        }
        return ran ? *first - start : -1;
    }

private:
    SinkSampler &_sink;
    const QProcessEnvironment _environment;
};

int drive() {
    PrivateNullSink sound;
    PrivateDisplay display;
    PrivateHome home;

    Venue venue;
    if (!venue.start()) {
        return 2;
    }
    const std::optional<PlayerTrackPayload> track = venue.keepOnlyTrackFor(30);
    if (!track || !venue.storeSignIn()) {
        std::fprintf(stderr, "the venue has no track long enough, or the sign-in could not be stored\n");
        return 2;
    }
    SinkSampler sink;
    QString error;
    if (!sink.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    Runs runs(sink, display.environment());
    const QString app = QStringLiteral(ORVANTA_APP_PATH);

    // The first run streams the track and keeps it in the cache.
    const bool cached = runs.firstSoundMs(app, {}, [&track] {
        return spinUntil([&track] { return cachedTracks().contains(track->id); }, 60000);
    }) >= 0;
    TrackDiskCache cache;
    const std::optional<QString> file = cached ? runTask(cache.audioPathIfReady(track->id)) : std::nullopt;
    if (!file) {
        std::fprintf(stderr, "the app's first run did not play, or did not cache \"%s\"\n",
                     qPrintable(track->title));
        return 2;
    }

    std::vector<qint64> apps, floors;
    for (int run = 0; run < kRuns; ++run) {
        apps.push_back(runs.firstSoundMs(app, {}));
        floors.push_back(runs.firstSoundMs(QCoreApplication::applicationDirPath() +
                                               QStringLiteral("/player_footprint_floor"),
                                           {QUrl::fromLocalFile(*file).toString(QUrl::FullyEncoded)}));
        if (apps.back() < 0 || floors.back() < 0) {
            std::fprintf(stderr, "run %d: %s made no sound within %d s of its start\n", run + 1,
                         apps.back() < 0 ? "the app" : "the floor", kFirstSoundTimeoutMs / 1000);
            return 2;
        }
    }
    venue.stop();

    const auto list = [](const std::vector<qint64> &values) {
        QStringList texts;
        for (const qint64 value : values) {
            texts << QString::number(value);
        }
        return texts.join(QLatin1Char(' '));
    };
    std::printf(
        "player restart to first sound: \"%s\" (%s) from the cache, service up, over %s; medians of %d "
        "alternating runs each\n",
        qPrintable(track->title), qPrintable(QFileInfo(*file).fileName()),
        display.name().isEmpty() ? "the offscreen platform" : "a private Xvfb display", kRuns);
    std::printf("  app runs (ms): %s\n  floor runs (ms): %s\n", qPrintable(list(apps)),
                qPrintable(list(floors)));
    return reportRatio("restart to first audible sample", double(median(apps)), double(median(floors)), "ms",
                       kTarget)
               ? 0
               : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    qInstallMessageHandler(&dropLog);
    return drive();
}
