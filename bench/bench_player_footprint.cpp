// Memory and CPU of the whole player as a venue runs it, against the toolkit's floor, in one run.
// A real orvanta-devserver serves the demo venue, whose playlist is cut down to its longest MP3
// track, so that both sides decode the same file:
//   the app      the release binary as a separate process, signed in as the demo player through
//                its stored sign-in, booting into playback as after a restart;
//   the floor    player_footprint_floor, beside this executable: a bare Qt Quick window and a
//                bare playbin streaming the same presigned URL.
// Each is a fresh process, alternating, three times. Proportional set size (PSS) is read from
// /proc at 20 s after the launch, CPU time (user + system, every thread) at 40 s; the medians count.
// Windows go to a private Xvfb display when Xvfb is installed and no display is set, else
// offscreen; audio to the machine's sound server or a private PulseAudio null sink. The sign-in is
// kept in the Secret Service when a session bus has one (run under tests/support/run_isolated.sh
// --keyring, as bench/run does), as on a venue's machine.
//   bench_player_footprint   runs both and prints the ratios and where the memory goes

#include "player_venue.h"

#include <map>
#include <unistd.h>

using namespace player_bench;
using test_support::runTask;

namespace {

constexpr int kRepetitions = 3;
constexpr int kPssAtMs = 20000;
constexpr int kCpuAtMs = 40000;
constexpr double kPssTarget = 1.25;
constexpr double kCpuTarget = 1.5;

double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

struct Sample {
    long pssKb = -1;
    double cpuSeconds = -1;
    std::map<QString, long> mappings;
};

// One fresh process of `program`, measured; nothing when it did not play at both moments.
std::optional<Sample> measure(const QString &program, const QStringList &arguments,
                              const QProcessEnvironment &environment,
                              const std::function<bool(QProcess &)> &playing) {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    if (!startChild(child, program, arguments, environment)) {
        return std::nullopt;
    }
    const qint64 pid = child.processId();
    Sample sample;
    spinFor(kPssAtMs - int(clock.elapsed()));
    if (!playing(child)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    sample.pssKb = pssKb(pid);
    sample.mappings = memoryByMapping(pid, "Pss:");
    spinFor(kCpuAtMs - int(clock.elapsed()));
    sample.cpuSeconds = processCpuSeconds(pid);
    const bool stillPlaying = playing(child);
    child.kill();
    child.waitForFinished();
    return stillPlaying ? std::optional(sample) : std::nullopt;
}

int drive() {
    PrivateNullSink sound;
    PrivateDisplay display;
    PrivateHome home;

    Venue venue;
    if (!venue.start()) {
        return 2;
    }
    const std::optional<PlayerTrackPayload> track = venue.keepOnlyTrackFor(kCpuAtMs / 1000 + 10);
    if (!track || !venue.storeSignIn()) {
        std::fprintf(stderr, "the venue has no MP3 track long enough, or the sign-in could not be stored\n");
        return 2;
    }

    const QProcessEnvironment environment = display.environment();
    const QString appProgram = QStringLiteral(ORVANTA_APP_PATH);
    const auto appPlays = [&venue](QProcess &child) {
        return child.state() == QProcess::Running && venue.reportsPlaying();
    };
    // The floor says what its player does on its standard output; the last word counts.
    const auto floorPlays = [](QProcess &child) {
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        const bool said = child.property("playing").toBool();
        child.setProperty("playing", lines.last().isEmpty() ? said : lines.last() == "playing");
        return child.state() == QProcess::Running && child.property("playing").toBool();
    };
    std::vector<Sample> apps, floors;
    for (int round = 0; round < kRepetitions; ++round) {
        // Every run of the app starts with an empty track cache, as the floor starts with nothing.
        QDir(home.filePath(QStringLiteral("data"))).removeRecursively();
        const auto app = measure(appProgram, {}, environment, appPlays);
        const auto floor =
            measure(QCoreApplication::applicationDirPath() + QStringLiteral("/player_footprint_floor"),
                    {track->url}, environment, floorPlays);
        if (!app || !floor) {
            std::fprintf(stderr, "round %d: %s did not play through\n", round + 1,
                         app ? "the floor" : "the app");
            return 2;
        }
        apps.push_back(*app);
        floors.push_back(*floor);
    }
    venue.stop();

    const auto byPss = [](const Sample &a, const Sample &b) { return a.pssKb < b.pssKb; };
    std::sort(apps.begin(), apps.end(), byPss);
    std::sort(floors.begin(), floors.end(), byPss);
    const auto cpuOf = [](const std::vector<Sample> &samples) {
        std::vector<double> seconds;
        for (const Sample &sample : samples) {
            seconds.push_back(sample.cpuSeconds);
        }
        return median(seconds);
    };
    const Sample &app = apps[apps.size() / 2];
    const Sample &floor = floors[floors.size() / 2];
    std::printf("player footprint: \"%s\" (%s) over %s, medians of %d alternating runs of each\n",
                qPrintable(track->title), qPrintable(QUrl(track->url).fileName()),
                display.name().isEmpty() ? "the offscreen platform" : "a private Xvfb display", kRepetitions);
    const bool pssMet =
        reportRatio("player PSS at 20 s (KiB)", double(app.pssKb), double(floor.pssKb), "KiB", kPssTarget);
    const bool cpuMet = reportRatio("player CPU time in 40 s", cpuOf(apps), cpuOf(floors), "s", kCpuTarget);
    printBreakdown("PSS", app.mappings, floor.mappings, app.pssKb - floor.pssKb);
    return pssMet && cpuMet ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    qInstallMessageHandler(&dropLog);
    return drive();
}
