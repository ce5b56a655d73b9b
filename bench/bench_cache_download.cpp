// A 200 MB download into the cache (prefetch) from a file server in another process, against
// curl fetching the same URL into a file in the same run; and the growth of our resident memory
// while the download runs.

#include "bench_common.h"
#include "data/track_disk_cache_io.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using test_support::runTask;

namespace {

// In bytes this is 209,715,200, so the rates below, counted in units of 1e6 bytes, take the file
// as 209.7 MB.
constexpr qint64 kFileBytes = 200LL * 1024 * 1024;
constexpr int kRounds = 5;

// Takes the list by value, so sorting leaves the caller's order alone. The list must not be empty;
// five values give the one at index 2, an even count the upper of the middle two.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source.mp3"));
    {
        // The file is closed, and its buffer flushed, at the end of this block, before the server
        // is started on it.
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i) {
            chunk[i] = static_cast<char>(i * 131 % 251);
        }
        // The 1 MiB chunk divides the size exactly, so 200 writes give the full length with no
        // remainder.
        for (qint64 written = 0; written < kFileBytes; written += chunk.size()) {
            file.write(chunk);
        }
    }

    QProcess server;
    server.start(QStringLiteral("node"),
                 {QCoreApplication::applicationDirPath() + QStringLiteral("/file_server.mjs"), source});
    // The server's first output is the line with its port, which the URL below is built from.
    if (!server.waitForReadyRead(10000)) {
        fail("the file server did not start");
    }
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/track.mp3").arg(server.readLine().trimmed().toInt());

    TrackDiskCache cache;
    runTask(cache.ensureInitialized());
    const PlayerTrackPayload track = audio_fixtures::track(1, url, 600);

    QList<double> ours;
    QList<double> curl;
    qint64 growthKiB = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        QProcess fetch;
        fetch.start(QStringLiteral("curl"),
                    {"-s", "-f", "-o", work.filePath(QStringLiteral("curl.out")), url});
        // With -f curl exits non-zero on an HTTP error, so an error page is not timed as a
        // download.
        if (!fetch.waitForFinished(600000) || fetch.exitCode() != 0) {
            fail("curl failed");
        }
        // The time includes starting the curl process. For example, 0.5 s gives 209.7 / 0.5, about
        // 419 MB/s.
        curl << kFileBytes / 1e6 / (clock.nsecsElapsed() / 1e9);
        QFile::remove(work.filePath(QStringLiteral("curl.out")));

        // Without this, later rounds could find the track already cached and time no download.
        runTask(cache.purgeTrack(1));
        const qint64 baseline = residentKb();
        qint64 peak = baseline;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max<qint64>(peak, residentKb()); });
        sampler.start(10);
        clock.restart();
        // The file server is plain http, as an API served over http would be.
        runTask(cache.prefetch(track, MediaUrlPolicy{.httpAllowed = true}), std::chrono::minutes(10));
        const double seconds = clock.nsecsElapsed() / 1e9;
        sampler.stop();
        // Catches growth since the last 10 ms tick.
        peak = std::max<qint64>(peak, residentKb());
        // Asked after the clock and sampler have stopped, so the check counts in neither figure.
        if (!runTask(cache.audioPathIfReady(1))) {
            fail("the download did not complete");
        }
        ours << kFileBytes / 1e6 / seconds;
        // Memory keeps the worst round, while speed takes the median.
        growthKiB = std::max(growthKiB, peak - baseline);
    }
    runTask(cache.purgeTrack(1));
    server.kill();
    server.waitForFinished();

    const double measured = median(ours);
    const double floor = median(curl);
    std::printf("download of 200 MB into the cache: measured %.0f MB/s · floor %.0f MB/s (curl to a file) · "
                "ratio %.2f (target ≥ 0.8) · medians of %d rounds\n",
                measured, floor, measured / floor, kRounds);
    std::printf("resident memory growth during the download: %.1f MB (target < 16 MB)\n", growthKiB / 1024.0);
    // A missed target still exits with 0; only a run that could not be measured exits with 1.
    return 0;
}
