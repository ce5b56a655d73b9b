// The music never stops: the real app binary plays as the demo venue's player against the demo
// service, both separate processes, and what it plays is heard on a PulseAudio null sink. The
// service then fails as venues see it fail (down at start, killed, streams cut short, storage
// slower than the music) and the silences are measured against what a venue tolerates.

#include "demo_venue.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>

using test_support::runTask;

namespace {

// Slower than the bitrate of any demo track (Ogg, the smallest, is some 5 KB/s): neither a
// download nor a stream of a track keeps up with playing it.
constexpr qint64 kSlowStorageBytesPerSecond = 2048;
// What is left of an audio file when its stream is cut: less than any demo track's file (the
// smallest, Ogg, is some 35 KB) and than the least the app's cache keeps of a complete track
// (32 KB), so every track streams and every stream ends partway through its track.
constexpr qint64 kCutAudioBytes = 30000;

// What a venue tolerates.
const qint64 kMaxFirstSoundMs = timingBound(5000);

// How long the service holds a playlist change before it drops the connection, and how long
// before the end of a track it arrives: the current track ends halfway through the wait.
constexpr int kStalledChangeMs = 8000;
constexpr int kChangeBeforeTheEndMs = 4000;

struct Measurement {
    std::optional<qint64> firstSoundMs;
    SinkSampler::Silence silence;
    // What went wrong besides the measured bound.
    QStringList problems;
};

} // namespace

class TestMusicNeverStops : public QObject {
    Q_OBJECT

    DemoVenue _venue{{QStringLiteral("--track-seconds"), QString::number(kTrackSeconds)}};
    DevServerProcess &_server = _venue.server;
    SinkSampler &_sink = _venue.sink;
    AppProcess &_app = _venue.app;

    using Scenario = Measurement (TestMusicNeverStops::*)();
    enum class Bound { FirstSound, Silence };
    struct Case {
        const char *name;
        Scenario run;
        Bound bound;
    };

    static QList<Case> cases() {
        return {
            {"cold boot, service down, warm cache", &TestMusicNeverStops::coldBootFromTheCache,
             Bound::FirstSound},
            {"service killed mid-track", &TestMusicNeverStops::serviceKilledMidTrack, Bound::Silence},
            {"stream cut mid-track", &TestMusicNeverStops::streamCutMidTrack, Bound::Silence},
            {"slow storage at a track end", &TestMusicNeverStops::slowStorageAtATrackEnd, Bound::Silence},
            {"a stalled playlist change across a track end",
             &TestMusicNeverStops::stalledPlaylistChangeAcrossATrackEnd, Bound::Silence},
        };
    }

    Measurement silenceFrom(qint64 fromMs, Measurement m) {
        m.silence = _sink.longestSilence(fromMs, steadyNowMs());
        return m;
    }

    // ---- the cases ----

    Measurement coldBootFromTheCache() {
        Measurement m;
        if (!_venue.launchPlaying(m.problems)) {
            return m;
        }
        // Each skip moves on to the track downloaded meanwhile, so a few tracks get cached.
        for (int skip = 0; skip < 3; ++skip) {
            qint64 before = -1;
            waitUntil([&] { return (before = _venue.reportedTrackId()) > 0; }, 10000);
            _venue.post(QStringLiteral("skip_next"));
            waitUntil([&] { return _venue.reportedTrackId() != before; }, 15000);
        }
        if (!waitUntil([] { return DemoVenue::cachedTracks().size() >= 3; }, 30000)) {
            m.problems << QStringLiteral("the first run cached %1 tracks, not 3")
                              .arg(DemoVenue::cachedTracks().size());
            return m;
        }
        _app.terminate();
        if (!_server.stop()) {
            m.problems << QStringLiteral("the service did not stop cleanly");
        }
        // The last of the first run's sound is out of the sink before the second run starts.
        waitUntil([this] { return !_sink.firstSoundAfter(steadyNowMs() - 500).has_value(); }, 5000);

        _app.start();
        const qint64 start = _app.startedAtMs();
        waitUntil([&] { return _sink.firstSoundAfter(start).has_value(); }, 20000);
        if (const std::optional<qint64> first = _sink.firstSoundAfter(start)) {
            m.firstSoundMs = *first - start;
        }
        // A while without the service, then it is back at its address and hears from the player.
        QTest::qWait(3000);
        const QDateTime back = QDateTime::currentDateTimeUtc();
        if (_venue.ensureService(m.problems) &&
            !waitUntil([&] { return _venue.reportedSince(back); }, 60000)) {
            m.problems << QStringLiteral(
                "the player did not report to the service within 60 s of its return");
        }
        return silenceFrom(start, m);
    }

    Measurement serviceKilledMidTrack() {
        Measurement m;
        if (!_venue.launchPlaying(m.problems) || !_venue.nextTrackDownloaded(m.problems)) {
            return m;
        }
        const qint64 from = steadyNowMs();
        _server.kill();
        // The current track ends and the next one plays out.
        QTest::qWait((2 * kTrackSeconds + 3) * 1000);
        m = silenceFrom(from, m);
        _venue.ensureService(m.problems);
        return m;
    }

    Measurement streamCutMidTrack() {
        Measurement m;
        if (!_venue.ensureService(m.problems) ||
            !_venue.admin(QStringLiteral("/admin/audio/truncate"), QJsonObject{{"bytes", kCutAudioBytes}}) ||
            !_venue.launchPlaying(m.problems)) {
            return m;
        }
        // From the first track's cut on, through the cuts of those that follow.
        const qint64 from = *_sink.firstSoundAfter(_app.startedAtMs());
        QTest::qWait((2 * kTrackSeconds + 3) * 1000);
        m = silenceFrom(from, m);
        _venue.admin(QStringLiteral("/admin/audio/truncate"), QJsonObject{{"bytes", 0}});
        return m;
    }

    Measurement slowStorageAtATrackEnd() {
        Measurement m;
        if (!_venue.launchPlaying(m.problems) || !_venue.nextTrackDownloaded(m.problems) ||
            !_venue.admin(QStringLiteral("/admin/audio/throttle"),
                          QJsonObject{{"bytes_per_second", kSlowStorageBytesPerSecond}})) {
            return m;
        }
        const qint64 from = steadyNowMs();
        // The skip moves on to the downloaded track. The download of its successor starts now and
        // is far from complete when the track ends.
        _venue.post(QStringLiteral("skip_next"));
        QTest::qWait((2 * kTrackSeconds + 3) * 1000);
        m = silenceFrom(from, m);
        _venue.admin(QStringLiteral("/admin/audio/throttle"), QJsonObject{{"bytes_per_second", 0}});
        return m;
    }

    // The controller switches the venue to a playlist. The service holds the request; the current
    // track ends meanwhile; the playlist is deleted, and the request, let go, fails.
    Measurement stalledPlaylistChangeAcrossATrackEnd() {
        Measurement m;
        if (!_venue.launchPlaying(m.problems) || !_venue.nextTrackDownloaded(m.problems)) {
            return m;
        }
        PlaylistForm form;
        form.name = QStringLiteral("Deleted soon");
        const std::optional<qint64> playlist =
            runTask(_venue.controller->repository.controllerCreatePlaylist(form)).id;
        if (!playlist) {
            m.problems << QStringLiteral("the service created no playlist");
            return m;
        }
        // The first track plays from its start since the first sound.
        const qint64 trackEnd = *_sink.firstSoundAfter(_app.startedAtMs()) + kTrackSeconds * 1000;
        QTest::qWait(int(std::max<qint64>(0, trackEnd - kChangeBeforeTheEndMs - steadyNowMs())));
        const qint64 from = steadyNowMs();
        if (!_venue.admin(QStringLiteral("/admin/faults/stall"),
                          QJsonObject{{"path", "/api/app/playlist"}, {"count", 1}}) ||
            !_venue.post(QStringLiteral("set_playlist"), QJsonObject{{"playlist_id", *playlist}})) {
            m.problems << QStringLiteral("the playlist change could not be sent");
            return m;
        }
        if (!waitUntil([this] { return _venue.serverStatus().value("stalled_requests").toInt() > 0; },
                       3000)) {
            m.problems << QStringLiteral("the playlist change did not reach the service within 3 s");
        }
        runTask(_venue.controller->repository.controllerDeletePlaylist(*playlist));
        QTest::qWait(kStalledChangeMs);
        _venue.admin(QStringLiteral("/admin/faults/clear"));
        QTest::qWait(3000);
        m = silenceFrom(from, m);
        if (!_app.log().contains(QStringLiteral("remote command \"set_playlist\" failed"))) {
            m.problems << QStringLiteral("the playlist change did not fail");
        }
        return m;
    }

private slots:
    void initTestCase() {
        const QString error = _venue.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup() {
        if (_server.running()) {
            _venue.admin(QStringLiteral("/admin/faults/clear"), QJsonObject());
        }
    }

    void cleanupTestCase() { QVERIFY2(_venue.tearDown(), qPrintable(_server.output())); }

    void musicGoesOn_data() {
        QTest::addColumn<int>("row");
        const QList<Case> table = cases();
        for (qsizetype i = 0; i < table.size(); ++i) {
            QTest::newRow(table[i].name) << int(i);
        }
    }

    void musicGoesOn() {
        QFETCH(int, row);
        const Case c = cases()[row];
        const Measurement m = (this->*c.run)();
        const QString first =
            m.firstSoundMs ? QStringLiteral("%1 ms").arg(*m.firstSoundMs) : QStringLiteral("none");
        const QString longest = m.silence.heardSound
                                    ? QStringLiteral("%1 ms").arg(m.silence.longestMs)
                                    : QStringLiteral("%1 ms, never any sound").arg(m.silence.longestMs);
        qInfo("%s: %slongest silence %s (sampler lag %lld ms)", c.name,
              c.bound == Bound::FirstSound
                  ? qPrintable(QStringLiteral("first sound %1 after start, ").arg(first))
                  : "",
              qPrintable(longest), _sink.lagMs());
        QStringList failures = m.problems;
        if (_sink.lagMs() > kMaxSamplerLagMs) {
            failures << QStringLiteral("the sampler lost audio: %1 ms behind").arg(_sink.lagMs());
        }
        if (c.bound == Bound::FirstSound && !(m.firstSoundMs && *m.firstSoundMs <= kMaxFirstSoundMs)) {
            failures << QStringLiteral("first sound %1, bound %2 ms").arg(first).arg(kMaxFirstSoundMs);
        }
        if (c.bound == Bound::Silence && !(m.silence.heardSound && m.silence.longestMs < kMaxSilenceMs)) {
            failures
                << QStringLiteral("longest silence %1, bound under %2 ms").arg(longest).arg(kMaxSilenceMs);
        }
        const QString failed = _venue.verdict(failures);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // A venue's player runs under its supervisor. Killed (kill -9) while playing, it plays again
    // within 10 s and reports to the service; killed while paused by a command, it comes back
    // paused.
    void aKilledPlayerComesBackUnderItsSupervisor_data() {
        QTest::addColumn<bool>("playing");
        QTest::newRow("killed while playing") << true;
        QTest::newRow("killed while paused by a command") << false;
    }

    void aKilledPlayerComesBackUnderItsSupervisor() {
        QFETCH(bool, playing);
        const qint64 kMaxRestartSilenceMs = timingBound(10000);
        Measurement m;
        _app.terminate();
        QVERIFY2(_venue.ensureService(m.problems), qPrintable(m.problems.join('\n')));
        _app.start({QStringLiteral("--supervise")});
        QVERIFY(_venue.post(QStringLiteral("resume")));
        QVERIFY2(waitUntil([this] { return _sink.firstSoundAfter(_app.startedAtMs()).has_value(); }, 30000),
                 qPrintable(_app.tail()));
        if (!playing) {
            QVERIFY(_venue.post(QStringLiteral("pause")));
            QVERIFY(
                waitUntil([this] { return !_venue.venueState().value("is_playing").toBool(true); }, 15000));
        }
        QVERIFY(waitUntil([this] { return _app.childPid() > 0; }, 5000));

        const qint64 killedAt = steadyNowMs();
        const QDateTime killedAtUtc = QDateTime::currentDateTimeUtc();
        QVERIFY(::kill(pid_t(_app.childPid()), SIGKILL) == 0);
        QVERIFY2(waitUntil([&] { return _venue.reportedSince(killedAtUtc); }, 20000),
                 "the restarted player did not report to the service within 20 s");

        if (playing) {
            // The music stops with the process (what it had buffered plays out within a second)
            // and comes back with the next one, which cannot sound sooner.
            std::optional<qint64> back;
            QVERIFY(waitUntil([&] { return (back = _sink.firstSoundAfter(killedAt + 1500)).has_value(); },
                              20000));
            const qint64 playingAgainMs = *back - killedAt;
            const SinkSampler::Silence gap = _sink.longestSilence(killedAt - 2000, *back + 500);
            qInfo("killed while playing: playing again %lld ms after the kill (silent for %lld ms)",
                  playingAgainMs, gap.longestMs);
            QVERIFY2(gap.longestMs >= 500, "the kill did not silence the music: was the app killed?");
            QVERIFY2(playingAgainMs <= kMaxRestartSilenceMs,
                     qPrintable(QStringLiteral("playing again %1 ms after the kill, bound %2 ms")
                                    .arg(playingAgainMs)
                                    .arg(kMaxRestartSilenceMs)));
            QVERIFY(_venue.venueState().value("is_playing").toBool());
        } else {
            QTest::qWait(3000);
            QVERIFY(!_sink.firstSoundAfter(killedAt + 1000).has_value());
            QVERIFY(!_venue.venueState().value("is_playing").toBool(true));
            qInfo("killed while paused: back, and still paused");
        }
        _app.terminate();
    }

    // Online, the cache gets every playable track of the venue's playlist; in an outage as long as
    // the playlist, each cached track plays once before any plays again.
    void anOutagePlaysEveryCachedTrackBeforeAnyAgain() {
        Measurement m;
        QVERIFY2(_venue.launchPlaying(m.problems), qPrintable(m.problems.join(QLatin1Char('\n'))));
        const InitResponse init = runTask(_venue.player->repository.init());
        QVERIFY(init.playlist);
        QList<qint64> playable;
        for (const PlaylistTrackSummary &track : init.playlist->tracks) {
            if (track.isReady && !track.isDisabled) {
                playable << track.id;
            }
        }
        const int n = int(playable.size());
        QVERIFY(n >= 4);
        const auto uncached = [&playable] {
            QList<qint64> missing = playable;
            for (const qint64 id : DemoVenue::cachedTracks()) {
                missing.removeAll(id);
            }
            return missing;
        };
        // Less time than playing the playlist through takes, so only downloads in the background
        // get every track in; a minute at most, ample for them over loopback.
        const qint64 onlineFrom = steadyNowMs();
        const bool cachedAll =
            waitUntil([&] { return uncached().isEmpty(); }, std::min(60, (n - 3) * kTrackSeconds) * 1000);
        const qint64 onlineMs = steadyNowMs() - onlineFrom;
        QList<qint64> pool = playable;
        for (const qint64 id : uncached()) {
            pool.removeAll(id);
        }

        const QString before = _app.log();
        const QList<qint64> loaded = trackIds(before, QStringLiteral("source set"));
        QVERIFY2(_server.stop(), qPrintable(_server.output()));
        const qint64 outageFrom = steadyNowMs();
        const auto advances = [&] {
            return trackIds(_app.log().mid(before.size()), QStringLiteral("auto-advance"));
        };
        waitUntil([&] { return advances().size() >= n - 1; }, (n * kTrackSeconds + 30) * 1000);
        const SinkSampler::Silence silence = _sink.longestSilence(outageFrom, steadyNowMs());
        QList<qint64> played = loaded.isEmpty() ? QList<qint64>() : QList<qint64>{loaded.last()};
        played += advances();
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));

        qInfo("online: %d playable tracks, %s cached after %lld ms (pool %s)", n,
              cachedAll ? "all" : "not all", onlineMs, qPrintable(idsText(pool)));
        qInfo("outage: played %s; longest silence %lld ms", qPrintable(idsText(played)), silence.longestMs);
        QStringList failures;
        if (!cachedAll) {
            failures << QStringLiteral("after %1 ms online the cache lacks %2")
                            .arg(onlineMs)
                            .arg(idsText(uncached()));
        }
        if (played.size() < pool.size()) {
            failures << QStringLiteral("only %1 tracks played in the outage, %2 cached")
                            .arg(played.size())
                            .arg(pool.size());
        }
        const QList<qint64> round = played.mid(0, pool.size());
        if (QSet<qint64>(round.begin(), round.end()).size() != round.size()) {
            failures << QStringLiteral("a track played again before every cached one had played: %1")
                            .arg(idsText(round));
        }
        const QString failed = _venue.verdict(failures);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
};

QTEST_GUILESS_MAIN(TestMusicNeverStops)
#include "test_music_never_stops.moc"
