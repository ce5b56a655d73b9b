// Faults one at a time, each a row of one table: the real app binary plays as the demo venue's
// player against the demo service, both separate processes, and the service injects a fault. For
// each row the test measures the longest silence on the sink, the time until the player is back in
// touch, and the remote commands that got lost; and it checks that the app is still the same
// process, that it does not stay busy, and the row's own outcome.

#include "data/token_store.h"
#include "demo_venue.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <functional>

using test_support::runTask;

namespace {

// The realtime server pings a client silent this long, and tells the client to ping as often.
constexpr int kActivityTimeoutSeconds = 5;
// How long most faults last: long enough for a track end, a few command polls and realtime
// reconnections.
constexpr int kFaultSeconds = 20;
constexpr int kApiDownSeconds = 120;
// Where the network cuts audio downloads: more than the least the cache accepts of a complete
// track (32 KB), less than any demo track's file (the smallest, Ogg, some 35 KB).
constexpr qint64 kCutAudioBytes = 34000;

// What a venue tolerates.
constexpr int kMaxBackInTouchMs = 30000;
constexpr int kMaxBusyMs = 10000;

// What rows need of the machine: a private mount namespace (root or user namespaces), strace.
const QStringList kUnshare{"unshare", "--mount", "true"};
const QStringList kStrace{"strace", "-o", "/dev/null", "true"};

struct Observation {
    // When the fault ends; after it, the player is expected back in touch.
    QDateTime endedUtc;
    qint64 endedMs = 0;
    // The volume last sent by a remote command.
    double volume = 0;
    // Starts of the app by the row itself.
    int starts = 0;
    // Where the silence is measured from when not from the fault's start (a restart).
    std::optional<qint64> soundFromMs;
    // The complete tracks the cache must keep.
    QList<qint64> kept;
    // The row's own findings.
    QStringList problems;
};

} // namespace

class TestFaultSuite : public QObject {
    Q_OBJECT

    DemoVenue _venue{{QStringLiteral("--track-seconds"), QString::number(kTrackSeconds),
                      QStringLiteral("--activity-timeout"), QString::number(kActivityTimeoutSeconds)}};
    int _row = 0;

    using Fault = void (TestFaultSuite::*)(Observation &);
    struct Case {
        const char *name;
        Fault inject;
        // Whether the music goes on through the fault; a sign-out ends it.
        bool musicGoesOn = true;
        // Whether the app runs in a mount namespace of its own, its cache folder mounted apart.
        bool ownMounts = false;
        // A command that must succeed for the row to run: the tool it needs works here.
        QStringList needs = {};
        // Whether the service sends audio of the full length but other bytes.
        bool spoilsAudio = false;
    };

    static QList<Case> cases() {
        return {
            {"API down two minutes and back", &TestFaultSuite::apiDownAndBack, true},
            {"500 on every player endpoint", &TestFaultSuite::serverErrors, true},
            {"stall on every player endpoint", &TestFaultSuite::stalls, true},
            {"dropped connection on every player endpoint", &TestFaultSuite::droppedConnections, true},
            {"WebSocket dropped every 3 s", &TestFaultSuite::webSocketDroppedAgainAndAgain, true},
            {"pings unanswered", &TestFaultSuite::pingsUnanswered, true},
            {"audio cut short by the network", &TestFaultSuite::cutAudio, true},
            {"empty audio", &TestFaultSuite::emptyAudio, true},
            {"corrupt audio", &TestFaultSuite::corruptAudio, true, false, {}, true},
            {"garbage files in the cache folder", &TestFaultSuite::garbageInTheCache, true},
            {"truncated meta files", &TestFaultSuite::truncatedMetaFiles, true},
            {"missing order file", &TestFaultSuite::missingOrderFile, true},
            {"read-only cache folder", &TestFaultSuite::readOnlyCache, true, true, kUnshare},
            {"full disk", &TestFaultSuite::fullDisk, true, true, kUnshare},
            {"SIGKILL during a download", &TestFaultSuite::killedDuringADownload, true},
            {"SIGKILL during an order write", &TestFaultSuite::killedDuringAnOrderWrite, true, false,
             kStrace},
            {"401 mid-session", &TestFaultSuite::signedOutMidSession, false},
        };
    }

    // ---- the faults ----

    void apiDownAndBack(Observation &o) {
        _venue.admin(QStringLiteral("/admin/api/down"));
        QTest::qWait(kApiDownSeconds * 1000);
        _venue.admin(QStringLiteral("/admin/api/up"));
        ended(o);
    }

    // The fault lasts kFaultSeconds; halfway through the controller sends a command.
    void lasting(Observation &o) {
        QTest::qWait(kFaultSeconds * 500);
        sendVolume(o);
        QTest::qWait(kFaultSeconds * 500);
        _venue.admin(QStringLiteral("/admin/faults/clear"));
        ended(o);
    }

    void onEveryPlayerEndpoint(Observation &o, const QString &route, const QJsonObject &rule) {
        for (const QString &path : kPlayerPaths) {
            QJsonObject body = rule;
            body.insert("path", path);
            body.insert("count", -1);
            _venue.admin(route, body);
        }
        lasting(o);
    }

    void serverErrors(Observation &o) {
        onEveryPlayerEndpoint(o, QStringLiteral("/admin/faults/fail"), QJsonObject{{"status", 500}});
    }
    void stalls(Observation &o) { onEveryPlayerEndpoint(o, QStringLiteral("/admin/faults/stall"), {}); }
    void droppedConnections(Observation &o) {
        onEveryPlayerEndpoint(o, QStringLiteral("/admin/faults/drop"), {});
    }

    void webSocketDroppedAgainAndAgain(Observation &o) {
        _venue.admin(QStringLiteral("/admin/realtime/drop"), QJsonObject{{"every_seconds", 3}});
        lasting(o);
    }

    void pingsUnanswered(Observation &o) {
        _venue.admin(QStringLiteral("/admin/realtime/pings"), QJsonObject{{"answer", false}});
        lasting(o);
    }

    // Half the cached tracks leave the cache while the app is stopped, so that it downloads them
    // again while the fault lasts.
    void withDownloadsDuring(Observation &o, const QString &route, const QJsonObject &fault) {
        _venue.app.terminate();
        dropHalfTheCache(o);
        _venue.admin(route, fault);
        restart(o);
    }

    void dropHalfTheCache(Observation &o) {
        const QList<qint64> order = DemoVenue::cachedTracks();
        o.kept = order.mid(0, order.size() / 2);
        if (!keepOnlyInCache(o.kept)) {
            o.problems << QStringLiteral("cannot write the order file");
        }
    }

    // Removes every other track of the cache's order from the (stopped) app's cache.
    static bool keepOnlyInCache(const QList<qint64> &keep) {
        const QDir cache(DemoVenue::cacheDir());
        QJsonArray kept;
        for (const qint64 id : DemoVenue::cachedTracks()) {
            if (keep.contains(id)) {
                kept.append(id);
                continue;
            }
            for (const QString &name : cacheEntries(QStringLiteral("%1.*").arg(id))) {
                QFile::remove(cache.filePath(name));
            }
        }
        QFile orderFile(cache.filePath(QStringLiteral("lru_order.json")));
        return orderFile.open(QIODevice::WriteOnly) &&
               orderFile.write(QJsonDocument(QJsonObject{{"ids", kept}}).toJson()) >= 0;
    }

    void cutAudio(Observation &o) {
        withDownloadsDuring(o, QStringLiteral("/admin/audio/cut"), QJsonObject{{"bytes", kCutAudioBytes}});
    }

    void emptyAudio(Observation &o) {
        withDownloadsDuring(o, QStringLiteral("/admin/audio/spoil"), QJsonObject{{"mode", "empty"}});
    }

    void corruptAudio(Observation &o) {
        withDownloadsDuring(o, QStringLiteral("/admin/audio/spoil"), QJsonObject{{"mode", "garbage"}});
    }

    // The app stopped, its cache changed by `damage`, then started again (through `wrapper`).
    void restartedWith(Observation &o, const std::function<void(const QDir &)> &damage,
                       const QStringList &wrapper = {}) {
        _venue.app.terminate();
        o.kept = DemoVenue::cachedTracks();
        damage(QDir(DemoVenue::cacheDir()));
        restart(o, wrapper);
    }

    void restart(Observation &o, const QStringList &wrapper = {}) {
        // The last of the run before is out of the sink first.
        waitUntil([this] { return !_venue.sink.firstSoundAfter(steadyNowMs() - 500).has_value(); }, 5000);
        _venue.app.start({}, wrapper);
        ++o.starts;
        const qint64 start = _venue.app.startedAtMs();
        _venue.post(QStringLiteral("resume"));
        if (waitUntil([&] { return _venue.sink.firstSoundAfter(start).has_value(); }, 15000)) {
            o.soundFromMs = _venue.sink.firstSoundAfter(start);
            qInfo("  first sound %lld ms after the start", *o.soundFromMs - start);
        } else {
            o.problems << QStringLiteral("no music within 15 s of the start");
        }
        lasting(o);
    }

    static QStringList cacheEntries(const QString &pattern) {
        return QDir(DemoVenue::cacheDir()).entryList({pattern}, QDir::Files);
    }

    static void writeJunk(const QString &path, int bytes) {
        QFile file(path);
        QByteArray junk(bytes, '\0');
        for (char &byte : junk) {
            byte = char(QRandomGenerator::global()->bounded(256));
        }
        if (!file.open(QIODevice::WriteOnly) || file.write(junk) != junk.size()) {
            qWarning("cannot write %s", qPrintable(path));
        }
    }

    void garbageInTheCache(Observation &o) {
        restartedWith(o, [](const QDir &cache) {
            writeJunk(cache.filePath(QStringLiteral("junk.bin")), 10000);
            writeJunk(cache.filePath(QStringLiteral("9001.json")), 300);
            writeJunk(cache.filePath(QStringLiteral("9002.mp3")), 70000);
            writeJunk(cache.filePath(QStringLiteral("9003.part")), 5000);
            writeJunk(cache.filePath(QStringLiteral("lru_order.json.tmp")), 50);
        });
    }

    void truncatedMetaFiles(Observation &o) {
        restartedWith(o, [](const QDir &cache) {
            for (const QFileInfo &meta : cache.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                if (meta.fileName() != QLatin1String("lru_order.json")) {
                    QFile(meta.filePath()).resize(meta.size() / 2);
                }
            }
        });
        o.kept.clear(); // their audio is whole, but nothing tells what they are any more
    }

    void missingOrderFile(Observation &o) {
        restartedWith(
            o, [](const QDir &cache) { QFile::remove(cache.filePath(QStringLiteral("lru_order.json"))); });
    }

    // Runs the app in a private mount namespace where the cache folder (%1) is mounted as
    // `mount` says.
    static QStringList inOwnMounts(const QString &mount) {
        return {"unshare",
                "--mount",
                "--propagation",
                "private",
                "sh",
                "-c",
                mount.arg(DemoVenue::cacheDir()) + QStringLiteral(" && exec \"$0\" \"$@\"")};
    }

    void readOnlyCache(Observation &o) {
        restartedWith(
            o, [](const QDir &) {},
            inOwnMounts(QStringLiteral("mount --bind %1 %1 && mount -o remount,bind,ro %1")));
    }

    void fullDisk(Observation &o) {
        // 64 KB: a track or two of the cache's files fit, no more.
        restartedWith(
            o, [](const QDir &) {}, inOwnMounts(QStringLiteral("mount -t tmpfs -o size=64k tmpfs %1")));
        o.kept.clear(); // the small disk hides the cache folder
    }

    void killedDuringADownload(Observation &o) {
        // Half the cached tracks leave the cache while the app is stopped: it downloads them again,
        // slower than the music, and is killed while it does.
        _venue.app.terminate();
        dropHalfTheCache(o);
        _venue.admin(QStringLiteral("/admin/audio/throttle"), QJsonObject{{"bytes_per_second", 8192}});
        _venue.app.start();
        ++o.starts;
        _venue.post(QStringLiteral("resume"));
        if (!waitUntil([] { return !cacheEntries(QStringLiteral("*.part")).isEmpty(); }, 40000)) {
            o.problems << QStringLiteral("no download under way within 40 s");
        }
        ::kill(pid_t(_venue.app.pid()), SIGKILL);
        waitUntil([this] { return !_venue.app.running(); }, 5000);
        _venue.admin(QStringLiteral("/admin/faults/clear"));
        restart(o);
    }

    void killedDuringAnOrderWrite(Observation &o) {
        _venue.app.terminate();
        o.kept = DemoVenue::cachedTracks();
        // Under strace every rename() waits: the cache writes its order file beside the old one and
        // renames it into place (a download's file is moved by renameat2, which does not wait).
        _venue.app.start({}, {"strace", "-qq", "-o", "/dev/null", "-e", "trace=rename", "-e",
                              "inject=rename:delay_enter=5s"});
        ++o.starts;
        if (!waitUntil([] { return !cacheEntries(QStringLiteral("lru_order.json.*")).isEmpty(); }, 30000)) {
            o.problems << QStringLiteral("no order write caught within 30 s of the start");
        }
        // The app is strace's child; 0 would be the test's own process group.
        if (const qint64 app = _venue.app.childPid(); app > 0) {
            ::kill(pid_t(app), SIGKILL);
        }
        // strace would notice its child's end only once the rename it holds back has waited out its
        // delay, which on a loaded machine outlasts the wait below; it has nothing left to do.
        ::kill(pid_t(_venue.app.pid()), SIGKILL);
        waitUntil([this] { return !_venue.app.running(); }, 5000);
        restart(o);
    }

    // Back to sign-in, the token and the role gone, nothing else lost: the server chosen, the
    // cached tracks.
    void signedOutMidSession(Observation &o) {
        const QList<qint64> cached = DemoVenue::cachedTracks();
        const qsizetype logFrom = _venue.app.log().size();
        _venue.admin(QStringLiteral("/admin/faults/fail"),
                     QJsonObject{{"path", "/api/player/"}, {"count", -1}, {"status", 401}});
        if (!waitUntil([&] { return _venue.app.log().mid(logFrom).contains("screen · sign-in"); }, 30000)) {
            o.problems << QStringLiteral("not back at sign-in within 30 s of a 401");
        }
        _venue.admin(QStringLiteral("/admin/faults/clear"));
        ended(o);
        QTest::qWait(1000);
        if (runTask(ProtectedTokenStore().read())) {
            o.problems << QStringLiteral("the token is still in the keyring");
        }
        const QByteArray settings = settingsOnDisk();
        if (settings.contains("orvanta_client_app_role=")) {
            o.problems << QStringLiteral("the role is still stored");
        }
        if (!settings.contains("app_server_profile_json")) {
            o.problems << QStringLiteral("the chosen server was forgotten");
        }
        for (const qint64 id : cached) {
            if (!DemoVenue::cachedTracks().contains(id)) {
                o.problems << QStringLiteral("track %1 left the cache").arg(id);
            }
        }
    }

    // ---- around every row ----

    // What is wrong with one track of the cache's order file: nothing when its meta file is there
    // and its audio is byte for byte the service's file.
    struct CachedTrack {
        QString problem;
        // All of its bytes came, but other ones: the service spoiled them.
        bool spoiled = false;
    };

    static CachedTrack examineCachedTrack(const QDir &cache, qint64 id) {
        QFile metaFile(cache.filePath(QStringLiteral("%1.json").arg(id)));
        const QJsonObject meta = metaFile.open(QIODevice::ReadOnly)
                                     ? QJsonDocument::fromJson(metaFile.readAll()).object()
                                     : QJsonObject();
        QFile audio(cache.filePath(QString::number(id) + meta.value("file_suffix").toString()));
        QFile original(
            QDir(devServerAssetsDir())
                .filePath(QUrl(meta.value("track").toObject().value("url").toString()).fileName()));
        if (meta.isEmpty() || !audio.open(QIODevice::ReadOnly)) {
            return {QStringLiteral("track %1 is listed but not in the cache").arg(id)};
        }
        if (!original.open(QIODevice::ReadOnly)) {
            return {QStringLiteral("no original of track %1 to compare").arg(id)};
        }
        if (audio.readAll() == original.readAll()) {
            return {};
        }
        return {QStringLiteral("track %1 is cached cut or spoiled: %2 bytes, %3 in the original")
                    .arg(id)
                    .arg(audio.size())
                    .arg(original.size()),
                audio.size() == original.size()};
    }

    // Each track of the cache's order file is complete. Where the fault spoiled the audio at full
    // length, the app cannot tell it from music before it plays it (then it drops it), so such
    // tracks only count when `spoiledAllowed` is false.
    static QStringList cacheProblems(const QString &folder, bool spoiledAllowed) {
        QStringList problems;
        for (const qint64 id : DemoVenue::cachedTracks(folder)) {
            const CachedTrack track = examineCachedTrack(QDir(folder), id);
            if (!track.problem.isEmpty() && !(spoiledAllowed && track.spoiled)) {
                problems << track.problem;
            }
        }
        return problems;
    }

    // The spoiled tracks out of the cache, so that the next row starts from sound ones.
    static bool dropSpoiledTracks() {
        QList<qint64> sound;
        for (const qint64 id : DemoVenue::cachedTracks()) {
            if (!examineCachedTrack(QDir(DemoVenue::cacheDir()), id).spoiled) {
                sound << id;
            }
        }
        return keepOnlyInCache(sound);
    }

    void ended(Observation &o) {
        o.endedUtc = QDateTime::currentDateTimeUtc();
        o.endedMs = steadyNowMs();
    }

    // A distinct volume for each command, loud enough for the sink to hear the music at it.
    void sendVolume(Observation &o) {
        o.volume = 0.8 + 0.01 * (++_row % 20);
        if (!_venue.post(QStringLiteral("set_volume"), QJsonObject{{"volume", o.volume}})) {
            o.problems << QStringLiteral("the controller could not send a command");
        }
    }

    bool volumeApplied(double volume) {
        return qAbs(_venue.venueState().value("volume").toDouble(-1) - volume) < 0.001;
    }

    bool commandsDone() { return _venue.serverStatus().value("queued_commands").toInt(-1) == 0; }

    // The last busy mark of the app's log is "off", or there is none.
    bool idle() const {
        const QString log = _venue.app.log();
        return log.lastIndexOf(QStringLiteral("busy · on")) <= log.lastIndexOf(QStringLiteral("busy · off"));
    }

    // The app runs and plays, a track or two complete in its cache for it to play on from.
    bool ready(QStringList &problems) {
        if (!_venue.app.running()) {
            if (!_venue.launchPlaying(problems)) {
                return false;
            }
        } else if (!_venue.venueState().value("is_playing").toBool()) {
            _venue.post(QStringLiteral("resume"));
        }
        if (!waitUntil([] { return DemoVenue::cachedTracks().size() >= 2; }, 40000)) {
            problems << QStringLiteral("fewer than 2 tracks in the cache 40 s into playing");
            return false;
        }
        return true;
    }

private slots:
    void initTestCase() {
        const QString error = _venue.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup() {
        if (_venue.server.running()) {
            _venue.admin(QStringLiteral("/admin/faults/clear"));
        }
    }

    void cleanupTestCase() { QVERIFY2(_venue.tearDown(), qPrintable(_venue.server.output())); }

    void fault_data() {
        QTest::addColumn<int>("row");
        const QList<Case> table = cases();
        for (qsizetype i = 0; i < table.size(); ++i) {
            QTest::newRow(table[i].name) << int(i);
        }
    }

    void fault() {
        QFETCH(int, row);
        const Case c = cases()[row];
        if (!c.needs.isEmpty() && QProcess::execute(c.needs.first(), c.needs.mid(1)) != 0) {
            QSKIP(qPrintable(QStringLiteral("`%1` does not work here").arg(c.needs.join(' '))));
        }
        Observation o;
        if (!ready(o.problems)) {
            QFAIL(qPrintable(_venue.verdict(o.problems)));
        }
        // A command carried out and acknowledged before the fault.
        sendVolume(o);
        if (!waitUntil([&] { return commandsDone() && volumeApplied(o.volume); }, 15000)) {
            QFAIL(qPrintable(
                _venue.verdict({QStringLiteral("a command before the fault was not carried out")})));
        }
        const int run = _venue.app.run();

        const qint64 from = steadyNowMs();
        (this->*c.inject)(o);

        QStringList failures = o.problems;
        // Back in touch: the player reports to the service again.
        std::optional<qint64> backMs;
        if (c.musicGoesOn) {
            if (waitUntil([&] { return _venue.reportedSince(o.endedUtc); }, kMaxBackInTouchMs)) {
                backMs = steadyNowMs() - o.endedMs;
            } else {
                failures << QStringLiteral("no report to the service within %1 ms of the fault's end")
                                .arg(kMaxBackInTouchMs);
            }
        }
        // Every command carried out: the last volume sent is the player's, the queue is empty.
        int lost = 0;
        if (c.musicGoesOn && !waitUntil([&] { return commandsDone() && volumeApplied(o.volume); }, 30000)) {
            lost = std::max(1, _venue.serverStatus().value("queued_commands").toInt());
            failures << QStringLiteral("commands lost: the volume is %1, not %2; %3 queued")
                            .arg(_venue.venueState().value("volume").toDouble())
                            .arg(o.volume)
                            .arg(_venue.serverStatus().value("queued_commands").toInt());
        }
        const SinkSampler::Silence silence =
            _venue.sink.longestSilence(o.soundFromMs.value_or(from), steadyNowMs());
        if (c.musicGoesOn) {
            if (!silence.heardSound || silence.longestMs >= kMaxSilenceMs) {
                failures << QStringLiteral("longest silence %1 ms%2, bound under %3 ms")
                                .arg(silence.longestMs)
                                .arg(silence.heardSound ? "" : " (never any sound)")
                                .arg(kMaxSilenceMs);
            }
            if (!_venue.venueState().value("is_playing").toBool()) {
                failures << QStringLiteral("not playing after the fault");
            }
        }
        // The cache as the app sees it.
        const QString cacheDir =
            c.ownMounts ? QStringLiteral("/proc/%1/root").arg(_venue.app.pid()) + DemoVenue::cacheDir()
                        : DemoVenue::cacheDir();
        failures << cacheProblems(cacheDir, c.spoilsAudio);
        const QList<qint64> cached = DemoVenue::cachedTracks(cacheDir);
        for (const qint64 id : std::as_const(o.kept)) {
            if (!cached.contains(id)) {
                failures << QStringLiteral("the complete track %1 left the cache").arg(id);
            }
        }
        if (!_venue.app.running() || _venue.app.run() != run + o.starts) {
            failures << QStringLiteral("the app ended (a crash?)");
        }
        const bool stuck = !waitUntil([this] { return idle(); }, kMaxBusyMs);
        if (stuck) {
            failures << QStringLiteral("still busy %1 ms after the fault").arg(kMaxBusyMs);
        }
        if (_venue.sink.lagMs() > kMaxSamplerLagMs) {
            failures << QStringLiteral("the sampler lost audio: %1 ms behind").arg(_venue.sink.lagMs());
        }
        qInfo("%s: longest silence %lld ms%s, back in touch %s, commands lost %d, %s", c.name,
              silence.longestMs, c.musicGoesOn ? "" : " (music not expected)",
              backMs ? qPrintable(QStringLiteral("after %1 ms").arg(*backMs)) : "n/a", lost,
              stuck ? "stuck busy" : "not busy");

        // The next row starts with the app in the test's own mounts, signed in.
        if (c.ownMounts) {
            _venue.app.terminate();
        }
        if (c.spoilsAudio) {
            _venue.app.terminate();
            QVERIFY2(dropSpoiledTracks(), "cannot write the order file");
        }
        if (!c.musicGoesOn) {
            _venue.app.terminate();
            const QString error = _venue.storeSignIn();
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        if (!failures.isEmpty()) {
            QFAIL(qPrintable(_venue.verdict(failures)));
        }
    }
};

QTEST_GUILESS_MAIN(TestFaultSuite)
#include "test_fault_suite.moc"
