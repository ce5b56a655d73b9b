// A venue's working day, sped up: the app binary plays as the demo venue's player for "8 hours"
// against the demo service, both separate processes, into a private null sink. Tracks last
// kShortTrackSeconds where a venue's last some 3 minutes, which sets the pace of everything else:
// a remote command from the controller every few seconds, a network cut every few minutes. The
// app's resident memory, open files and threads are sampled from /proc and fitted with a line
// after the first hour; the run fails when the app ended, lost a command, stopped taking commands
// or was not playing at the end. SOAK_MINUTES sets the real length (default: 8 accelerated hours),
// SOAK_SAMPLE_SECONDS the sampling period.

#include "bench_common.h"
#include "demo_venue.h"
#include "support/task_runner.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <vector>

using test_support::runTask;

namespace {

// A venue's track and ours: the ratio is how much faster than a venue's day the soak runs.
constexpr int kVenueTrackSeconds = 180;
constexpr int kShortTrackSeconds = 6;
constexpr double kAcceleration = double(kVenueTrackSeconds) / kShortTrackSeconds;
constexpr double kAcceleratedHours = 8;
// The slopes leave out the first accelerated hour: caches, pools and the track cache fill then.
constexpr double kWarmUpAcceleratedHours = 1;

// Real seconds: a command every 4 s is one every 2 minutes of a venue's day; a cut every 3 min, one
// every hour and a half, lasting what a router's restart or a lost Wi-Fi takes.
constexpr int kCommandEverySeconds = 4;
constexpr int kCutEverySeconds = 180;
constexpr int kCutMinSeconds = 20;
constexpr int kCutMaxSeconds = 60;
constexpr int kFirstCutAtSeconds = 150;
// No cut starts later than this before the end, so the run ends with the network back a while.
constexpr int kQuietEndSeconds = 90;

// After the run: the commands sent last are carried out within this.
constexpr int kDrainMs = 60000;
// A player that takes no command this long (longer than any cut and the way back from it) has
// stopped: the run ends there instead of sampling a process that no longer moves.
constexpr int kStuckSeconds = 150;

// The playlists the controller switches between.
const QList<qint64> kPlaylists{1, 3};

double envNumber(const char *name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

struct Sample {
    double realSeconds = 0;
    long rssKb = -1;
    // The part of it that is no file's pages (heap, arenas, stacks, the QML heap): what a leak
    // grows, without the library pages that come in as code first runs.
    long anonKb = -1;
    long pssKb = -1;
    qsizetype fds = -1;
    long threads = -1;
};

// The least-squares slope of y over x.
double slope(const std::vector<double> &x, const std::vector<double> &y) {
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double spread = n * sxx - sx * sx;
    return spread > 0 ? (n * sxy - sx * sy) / spread : 0;
}

} // namespace

class TestPlayerSoak : public QObject {
    Q_OBJECT

    DemoVenue _venue{{QStringLiteral("--track-seconds"), QString::number(kShortTrackSeconds)}};

    int _sent = 0;
    double _volume = 0;
    int _nextCommand = 0;
    qsizetype _nextPlaylist = 1;

    // A short Ogg file is smaller than the least the app's cache keeps of a complete track, so it
    // would play only while the service answers: the playlists keep the tracks the cache takes.
    void keepCacheableTracks() {
        for (const qint64 playlistId : kPlaylists) {
            const PlaylistPayload playlist =
                runTask(_venue.controller->repository.fetchPlaylistTracks(playlistId));
            for (const PlaylistTrackSummary &row : playlist.tracks) {
                if (!row.isReady || row.isDisabled) {
                    continue;
                }
                const QString url = runTask(_venue.player->repository.trackPlayback(row.id)).track.url;
                if (QUrl(url).path().endsWith(QLatin1String(".ogg"))) {
                    runTask(_venue.controller->repository.disablePlaylistTrack(playlistId, row.id));
                }
            }
        }
    }

    // The controller's next command, as staff would send them: volume, next track, a pause and the
    // music back, another playlist and the music back (the player waits paused on a new playlist).
    void sendCommand() {
        QString type;
        QJsonObject payload;
        switch (_nextCommand++ % 6) {
        case 0:
            type = QStringLiteral("set_volume");
            // Loud enough for the sink to hear the music at it.
            _volume = 0.5 + 0.01 * QRandomGenerator::global()->bounded(50);
            payload = QJsonObject{{"volume", _volume}};
            break;
        case 1:
            type = QStringLiteral("skip_next");
            break;
        case 2:
            type = QStringLiteral("pause");
            break;
        case 4:
            type = QStringLiteral("set_playlist");
            payload = QJsonObject{{"playlist_id", kPlaylists[_nextPlaylist++ % kPlaylists.size()]}};
            break;
        default: // after the pause and after the playlist
            type = QStringLiteral("resume");
        }
        send(type, payload);
    }

    void send(const QString &type, const QJsonObject &payload = QJsonObject()) {
        if (_venue.post(type, payload)) {
            ++_sent;
        }
    }

    // The player's network goes: its requests get no answer, its realtime connection drops and
    // cannot subscribe again. The controller's network stays up.
    void cutNetwork() {
        for (const QString &path : kPlayerPaths) {
            _venue.admin(QStringLiteral("/admin/faults/drop"), QJsonObject{{"path", path}, {"count", -1}});
        }
        _venue.admin(QStringLiteral("/admin/realtime/drop"), QJsonObject{{"every_seconds", 2}});
    }

    qint64 acknowledged() { return _venue.serverStatus().value("acknowledged_commands").toInteger(-1); }
    int queued() { return _venue.serverStatus().value("queued_commands").toInt(-1); }

    Sample sample(qint64 pid, double realSeconds) const {
        const long anonKb = procFigure(pid, QStringLiteral("status"), "RssAnon:");
        return Sample{realSeconds, residentKb(pid), anonKb, pssKb(pid), openFiles(pid), threadCount(pid)};
    }

    static void printSample(const Sample &s) {
        std::printf("%8.1f %7.2f %9.1f %9.1f %9.1f %6lld %8ld\n", s.realSeconds / 60,
                    s.realSeconds * kAcceleration / 3600, s.rssKb / 1024.0, s.anonKb / 1024.0,
                    s.pssKb / 1024.0, static_cast<long long>(s.fds), s.threads);
        std::fflush(stdout);
    }

    // The slope of each figure after the warm-up, per accelerated hour and per real hour, with its
    // first and last value there.
    static void printSlopes(const std::vector<Sample> &samples, double warmUpSeconds) {
        std::vector<Sample> measured;
        for (const Sample &s : samples) {
            if (s.realSeconds >= warmUpSeconds) {
                measured.push_back(s);
            }
        }
        if (measured.size() < 2) {
            std::printf("too few samples after the warm-up for a slope\n");
            return;
        }
        std::vector<double> hours;
        for (const Sample &s : measured) {
            hours.push_back(s.realSeconds / 3600);
        }
        const auto row = [&](const char *name, const char *unit, auto figure) {
            std::vector<double> values;
            for (const Sample &s : measured) {
                values.push_back(figure(s));
            }
            const double perRealHour = slope(hours, values);
            std::printf("%-16s %10.1f %10.1f %+14.3f %+14.3f  %s\n", name, values.front(), values.back(),
                        perRealHour / kAcceleration, perRealHour, unit);
        };
        std::printf(
            "\nafter the warm-up (%.2f accelerated h, %zu samples): first, last, least-squares slope\n",
            warmUpSeconds * kAcceleration / 3600, measured.size());
        std::printf("%-16s %10s %10s %14s %14s\n", "", "first", "last", "per accel. h", "per real h");
        row("resident (VmRSS)", "MiB", [](const Sample &s) { return s.rssKb / 1024.0; });
        row("anonymous", "MiB", [](const Sample &s) { return s.anonKb / 1024.0; });
        row("proportional", "MiB", [](const Sample &s) { return s.pssKb / 1024.0; });
        row("open files", "fds", [](const Sample &s) { return double(s.fds); });
        row("threads", "", [](const Sample &s) { return double(s.threads); });
    }

private slots:
    void initTestCase() {
        const QString error = _venue.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        keepCacheableTracks();
    }

    void cleanupTestCase() { QVERIFY2(_venue.tearDown(), qPrintable(_venue.server.output())); }

    void soak() {
        const double minutes = envNumber("SOAK_MINUTES", kAcceleratedHours * 60 / kAcceleration);
        const double sampleSeconds = envNumber("SOAK_SAMPLE_SECONDS", 15);
        const double runSeconds = minutes * 60;
        const double warmUpSeconds = std::min(kWarmUpAcceleratedHours * 3600 / kAcceleration, runSeconds / 4);

        QStringList problems;
        if (!_venue.launchPlaying(problems)) {
            QFAIL(qPrintable(_venue.verdict(problems)));
        }
        // Counted from here: the command that started the music is carried out first.
        if (!waitUntil([this] { return queued() == 0; }, 30000)) {
            QFAIL(qPrintable(_venue.verdict({QStringLiteral("the first command was not carried out")})));
        }
        const qint64 acknowledgedBefore = acknowledged();
        const qint64 pid = _venue.app.pid();
        const int run = _venue.app.run();
        const qsizetype logBefore = _venue.app.log().size();

        std::printf(
            "soak of %s: %.1f real minutes = %.1f accelerated hours (%d s tracks for %d s ones, %.0fx); "
            "a command every %d s, a network cut of %d-%d s every %d s; a sample every %.0f s\n",
            qPrintable(qEnvironmentVariable("ORVANTA_E2E_APP", QStringLiteral("the app"))), minutes,
            runSeconds * kAcceleration / 3600, kShortTrackSeconds, kVenueTrackSeconds, kAcceleration,
            kCommandEverySeconds, kCutMinSeconds, kCutMaxSeconds, kCutEverySeconds, sampleSeconds);
        std::printf("%8s %7s %9s %9s %9s %6s %8s\n", "real min", "accel h", "RSS MiB", "anon MiB", "PSS MiB",
                    "fds", "threads");

        std::vector<Sample> samples;
        const qint64 startMs = steadyNowMs();
        const auto elapsed = [startMs] { return double(steadyNowMs() - startMs) / 1000; };
        double nextSample = 0;
        double nextCommand = kCommandEverySeconds;
        double nextCut = kFirstCutAtSeconds;
        std::optional<double> cutEnds;
        qint64 lastAcknowledged = acknowledgedBefore;
        double lastProgress = 0;
        std::optional<double> stuckAt;
        int cuts = 0;
        double cutSeconds = 0;
        while (elapsed() < runSeconds && _venue.app.running()) {
            const double now = elapsed();
            if (now >= nextSample) {
                samples.push_back(sample(pid, now));
                printSample(samples.back());
                nextSample += sampleSeconds;
                if (const qint64 taken = acknowledged(); taken != lastAcknowledged) {
                    lastAcknowledged = taken;
                    lastProgress = now;
                } else if (now - lastProgress > kStuckSeconds) {
                    stuckAt = now;
                    break;
                }
            }
            if (now >= nextCommand) {
                sendCommand();
                nextCommand += kCommandEverySeconds;
            }
            if (!cutEnds && now >= nextCut && now < runSeconds - kQuietEndSeconds) {
                const int length =
                    kCutMinSeconds + QRandomGenerator::global()->bounded(kCutMaxSeconds - kCutMinSeconds + 1);
                cutNetwork();
                cutEnds = now + length;
                ++cuts;
                cutSeconds += length;
                nextCut += kCutEverySeconds;
            }
            if (cutEnds && now >= *cutEnds) {
                _venue.admin(QStringLiteral("/admin/faults/clear"));
                cutEnds.reset();
            }
            QTest::qWait(250);
        }
        const double ranSeconds = elapsed();
        if (cutEnds) {
            _venue.admin(QStringLiteral("/admin/faults/clear"));
        }
        // The day ends with the music on and a volume the sink hears.
        send(QStringLiteral("resume"));
        _volume = 0.8;
        send(QStringLiteral("set_volume"), QJsonObject{{"volume", _volume}});

        QStringList failures;
        if (stuckAt) {
            failures << QStringLiteral(
                            "the player took no command from %1 min on (hung?); the run stopped at %2 min")
                            .arg(lastProgress / 60, 0, 'f', 1)
                            .arg(*stuckAt / 60, 0, 'f', 1);
        }
        const auto acknowledgedNow = [&] { return acknowledged() - acknowledgedBefore; };
        const bool drained = waitUntil([&] { return acknowledgedNow() >= _sent && queued() == 0; }, kDrainMs);
        const qint64 acked = acknowledgedNow();
        if (!drained) {
            failures << QStringLiteral("commands lost: %1 sent, %2 acknowledged, %3 still queued")
                            .arg(_sent)
                            .arg(acked)
                            .arg(queued());
        }
        if (!_venue.app.running() || _venue.app.run() != run) {
            failures
                << QStringLiteral("the app ended after %1 min (a crash?)").arg(ranSeconds / 60, 0, 'f', 1);
        }
        // Playing, as the player reports it and as the sink hears it, at the volume sent last.
        const auto reportsPlaying = [this] {
            const QJsonObject state = _venue.venueState();
            return state.value("is_playing").toBool() &&
                   qAbs(state.value("volume").toDouble(-1) - _volume) < 0.001;
        };
        const auto heard = [this] { return _venue.sink.firstSoundAfter(steadyNowMs() - 1000).has_value(); };
        const bool playing = waitUntil(reportsPlaying, 30000) && waitUntil(heard, 5000);
        if (!playing) {
            const QJsonObject state = _venue.venueState();
            failures << QStringLiteral("not playing at the end: reported %1 at volume %2 (sent %3), %4")
                            .arg(state.value("is_playing").toBool() ? "playing" : "not playing")
                            .arg(state.value("volume").toDouble(-1))
                            .arg(_volume)
                            .arg(heard() ? "heard" : "silent");
        }
        const QString log = _venue.app.log().mid(logBefore);
        const qsizetype loaded = trackIds(log, QStringLiteral("source set")).size();
        const qsizetype ended = log.count(QStringLiteral("track ended"));

        std::printf("\nran %.1f real minutes = %.1f accelerated hours; %lld tracks loaded, %lld ended by "
                    "themselves; %d network cuts, %.0f s in all\n",
                    ranSeconds / 60, ranSeconds * kAcceleration / 3600, static_cast<long long>(loaded),
                    static_cast<long long>(ended), cuts, cutSeconds);
        std::printf("commands: %d sent, %lld acknowledged; the app %s; %s at the end\n", _sent,
                    static_cast<long long>(acked),
                    _venue.app.run() == run && _venue.app.running() ? "never ended" : "ENDED",
                    playing ? "playing" : "NOT playing");
        printSlopes(samples, warmUpSeconds);
        std::fflush(stdout);
        if (!failures.isEmpty()) {
            QFAIL(qPrintable(_venue.verdict(failures)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayerSoak)
#include "test_player_soak.moc"
