// The app itself, offscreen, in processes of its own: its command line, its log file, one
// instance per user and configuration folder, and the supervisor around it.
#include "core/build_config.h"
#include "support/loopback_http_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The tests take this mark in the output as a start and its absence as none; the line that holds
// it also carries the app's pid.
const QString kStarted = QStringLiteral("▶ Orvanta");

// Private configuration, state, data and runtime folders for the app processes of one test.
struct Home {
    // Removed with the Home, so a test declares its Home before its AppRuns: locals go in reverse
    // order, and the processes are ended before their folders vanish.
    QTemporaryDir root;

    QString path(const QString &name) const { return root.filePath(name); }
    QString logFolder() const { return path(QStringLiteral("state/Orvanta/logs")); }

    // Builds on the system environment and overrides the folders and the platform plugin. Each
    // call also sets the runtime folder's mode back to 0700, so a test that spoils that folder
    // must do so after its last call. Runtime, data and cache folders are the same for all
    // configurations of one Home.
    QProcessEnvironment environment(const QString &config = QStringLiteral("config"),
                                    const QString &state = QStringLiteral("state")) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString runtime = path(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // mkpath leaves the mode to the umask, and the app passes over a runtime folder writable
        // by all in favour of its own lock folder.
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(config));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(state));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // The app's lock files in `folder` (by default the runtime folder).
    QStringList lockFiles(const QString &folder = QStringLiteral("runtime")) const {
        // A missing folder gives an empty list, and QDir::Files leaves out a directory that bears
        // a lock's name.
        return QDir(path(folder)).entryList({QStringLiteral("orvanta-*.lock")}, QDir::Files);
    }
    // Where the app keeps its lock when the runtime folder is missing or not the user's own.
    static QString ownLockFolder() { return QStringLiteral("cache/orvanta-runtime"); }
};

// One run of `orvanta`, its stdout and stderr gathered as they come.
class AppRun {
public:
    // Environment and channel mode must be set before start(). That call does not wait for the
    // app, whose output comes in as the test turns its event loop.
    AppRun(const QStringList &arguments, const QProcessEnvironment &environment) {
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { _output += _process.readAll(); });
        _process.start(QStringLiteral(ORVANTA_APP_PATH), arguments);
    }
    // Ends the process while `_output` still exists: the wait can deliver a last readyRead to the
    // lambda, and members are destroyed in reverse order, `_output` before `_process`. It also
    // keeps a failed check, which returns early, from leaving an app behind.
    ~AppRun() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    QString output() const { return QString::fromUtf8(_output); }
    QStringList linesWith(const QString &text) const {
        return output().split(QLatin1Char('\n')).filter(text);
    }
    // Turns the event loop until `count` lines hold `text`.
    bool waitForLines(const QString &text, int count = 1, int timeoutMs = 60'000) {
        // qWaitFor runs the event loop between checks, which lets readyRead fill `_output`; a
        // plain sleep would see nothing new. The count covers the whole run, so a second
        // occurrence is awaited with 2, not 1.
        return QTest::qWaitFor([&] { return linesWith(text).size() >= count; }, timeoutMs);
    }
    // Waits for the process to end and does not stop it; false means it was still there at the
    // timeout.
    bool finish(int timeoutMs = 30'000) {
        const bool finished =
            QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, timeoutMs);
        _output += _process.readAll();
        return finished;
    }
    bool running() const { return _process.state() == QProcess::Running; }
    // A process ended by a signal reports -1, so a crash cannot pass for a status of 0 or 2.
    int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
    QProcess &process() { return _process; }

private:
    QProcess _process;
    QByteArray _output;
};

qint64 pidIn(const QString &line) {
    // Without a match captured(1) is empty and the result is 0, which no app process has; `pid
    // 4321` gives 4321.
    return QRegularExpression(QStringLiteral(R"(pid (\d+))")).match(line).captured(1).toLongLong();
}

// The folder's mode in octal, and whether another user owns it.
QString modeOf(const QString &path) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link in the folder's place shows its own mode
    // and owner, not its target's.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("missing");
    }
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits;
    // padded to four octal digits, 0700 reads "0700" and 01777 reads "1777". The owner is
    // mentioned only when it is not this user.
    return QStringLiteral("%1%2")
        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg(info.st_uid == ::geteuid() ? "" : " of another user");
}

QString contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAppProcess : public QObject {
    Q_OBJECT

    // A service that lists itself, for --server.
    LoopbackHttpServer _service;

private slots:
    void initTestCase() {
        // The listed api_base_url is the service's own origin, so an app started with `--server`
        // is pointed back to this loopback service for its API too.
        _service.on("GET", QStringLiteral("/api/public/app-servers"),
                    LoopbackHttpServer::Reply{
                        200, QStringLiteral(R"({"servers":[{"id":"local","api_base_url":"%1"}]})")
                                 .arg(_service.origin())
                                 .toUtf8()});
    }

    void commandLineAnswers_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");

        QTest::newRow("version") << QStringList{"--version"} << 0 << "orvanta " + appVersion();
        // The path ends as Home::logFolder() does: the help must resolve it from XDG_STATE_HOME
        // rather than print a fixed one.
        QTest::newRow("help names the log folder") << QStringList{"--help"} << 0 << "/state/Orvanta/logs";
        QTest::newRow("server that is no web address")
            << QStringList{"--server", "ftp://music.example.com"} << 2
            << "--server needs an http:// or https:// address";
        QTest::newRow("unknown option") << QStringList{"--volume", "11"} << 2 << "Unknown option 'volume'";
    }

    void commandLineAnswers() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        Home home;

        AppRun run(arguments, home.environment());

        QVERIFY(run.finish());
        QVERIFY2(run.output().contains(expected), qPrintable(run.output()));
        QCOMPARE(run.exitCode(), exitCode);
        // None of these starts the app, nor takes the instance.
        QVERIFY(!run.output().contains(kStarted));
        QVERIFY(home.lockFiles().isEmpty());
    }

    void runsAgainstTheServerItWasGivenAndLogsToItsFile() {
        Home home;
        // The service keeps requests across tests, and the check below wants exactly one from this
        // app.
        _service.clearRequests();

        AppRun app({QStringLiteral("--server"), _service.origin()}, home.environment());

        QVERIFY2(app.waitForLines(kStarted), qPrintable(app.output()));
        // The request may come after the start line, hence the retry for up to 30 s; the check
        // passes as soon as the count is 1.
        QTRY_COMPARE_WITH_TIMEOUT(_service.requestsTo(QStringLiteral("/api/public/app-servers")).size(), 1,
                                  30'000);
        QVERIFY(contentOf(home.logFolder() + QStringLiteral("/orvanta.log")).contains(kStarted));
    }

    void aSecondStartRaisesTheFirst() {
        Home home;
        AppRun first({QStringLiteral("--server"), _service.origin()}, home.environment());
        QVERIFY2(first.waitForLines(kStarted), qPrintable(first.output()));

        // Answered while the app runs, never handed over to it.
        AppRun version({QStringLiteral("--version")}, home.environment());
        QVERIFY(version.finish());
        QCOMPARE(version.output().trimmed(), QStringLiteral("orvanta ") + appVersion());

        AppRun second({}, home.environment());
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 0);
        const QStringList said = second.output().trimmed().split(QLatin1Char('\n'));
        QCOMPARE(said.size(), 1);
        QVERIFY2(
            said.constFirst().contains(QStringLiteral("already running for this user; its window was brought "
                                                      "to the front")),
            qPrintable(said.constFirst()));
        QVERIFY2(first.waitForLines(QStringLiteral("a second start asked for the window")),
                 qPrintable(first.output()));
        QVERIFY(first.running());

        // Another configuration folder (as `run-app.sh both` uses) is another instance.
        AppRun other({QStringLiteral("--server"), _service.origin()},
                     home.environment(QStringLiteral("config-2"), QStringLiteral("state-2")));
        // Both instances share one runtime folder, so their locks there must differ for this one
        // to get as far as the start line.
        QVERIFY2(other.waitForLines(kStarted), qPrintable(other.output()));
        QVERIFY(other.running());
    }

    void aKilledInstanceNeverBlocksTheNextStart() {
        Home home;
        AppRun first({QStringLiteral("--server"), _service.origin()}, home.environment());
        QVERIFY2(first.waitForLines(kStarted), qPrintable(first.output()));

        // On Unix this is SIGKILL, which the app cannot catch, so it has no chance to remove its
        // lock file.
        first.process().kill();
        QVERIFY(first.finish());
        // What it held is left behind, as after a crash.
        QCOMPARE(home.lockFiles().size(), 1);

        AppRun next({QStringLiteral("--server"), _service.origin()}, home.environment());
        QVERIFY2(next.waitForLines(kStarted), qPrintable(next.output()));
        QVERIFY(next.running());
        // ... and listens where the dead one did, for the start after it.
        AppRun later({}, home.environment());
        QVERIFY(later.finish());
        QVERIFY2(later.output().contains(QStringLiteral("its window was brought to the front")),
                 qPrintable(later.output()));
    }

    // Another local user must not keep the player from starting: without a runtime folder of the
    // user's own (cron, su, some kiosk logins), the lock lives in a private folder of the app's.
    void lockInAFolderOfTheUsersOwn_data() {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("no runtime folder") << "none";
        QTest::newRow("runtime folder writable by all") << "writable by all";
        QTest::newRow("runtime folder of another user") << "of another user";
    }

    void lockInAFolderOfTheUsersOwn() {
        QFETCH(QString, runtime);
        Home home;
        QProcessEnvironment environment = home.environment();
        const QByteArray runtimeFolder = QFile::encodeName(home.path(QStringLiteral("runtime")));
        if (runtime == "none") {
            // Only the variable goes; the folder itself stays, so the check below that it holds no
            // lock still looks in a real place.
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else if (runtime == "writable by all") {
            // Comes after environment(), which would have set the mode back to 0700.
            QCOMPARE(::chmod(runtimeFolder.constData(), 01777), 0);
        } else if (::geteuid() != 0) {
            QSKIP("only root can give a folder to another user");
        } else {
            QCOMPARE(::chown(runtimeFolder.constData(), 65534, 65534), 0);
        }

        AppRun first({QStringLiteral("--server"), _service.origin()}, environment);
        QVERIFY2(first.waitForLines(kStarted), qPrintable(first.output()));
        QVERIFY(first.running());
        QVERIFY2(home.lockFiles(Home::ownLockFolder()).size() == 1,
                 qPrintable(QStringLiteral("no lock in %1 (%2); in the runtime folder: %3")
                                .arg(Home::ownLockFolder(), modeOf(home.path(Home::ownLockFolder())),
                                     home.lockFiles().join(QLatin1Char(' ')))));
        QVERIFY(home.lockFiles().isEmpty());
        // One comparison covers mode and owner: a folder of another user would read "0700 of
        // another user".
        QCOMPARE(modeOf(home.path(Home::ownLockFolder())), QStringLiteral("0700"));

        // Given the same altered environment, so it has to arrive at the same fallback folder to
        // meet the first.
        AppRun second({}, environment);
        QVERIFY(second.finish());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.output().contains(QStringLiteral("its window was brought to the front")),
                 qPrintable(second.output()));
        QVERIFY(first.running());
    }

    // Only a live instance makes a start stand aside (a venue's music matters more than one
    // instance): a lock file that a killed instance left damaged is taken over, and one that
    // cannot be taken is logged and the app runs without it.
    void onlyALiveInstanceStopsAStart_data() {
        QTest::addColumn<bool>("removable");
        QTest::newRow("lock file left empty") << true;
        QTest::newRow("a folder where the lock goes") << false;
    }

    void onlyALiveInstanceStopsAStart() {
        QFETCH(bool, removable);
        Home home;
        {
            AppRun killed({QStringLiteral("--server"), _service.origin()}, home.environment());
            QVERIFY2(killed.waitForLines(kStarted), qPrintable(killed.output()));
            killed.process().kill();
            QVERIFY(killed.finish());
        }
        QCOMPARE(home.lockFiles().size(), 1);
        const QString lock = home.path(QStringLiteral("runtime/") + home.lockFiles().constFirst());
        if (removable) {
            QVERIFY(QFile::resize(lock, 0));
        } else {
            QVERIFY(QFile::remove(lock));
            // A folder with something in it can be removed by neither unlink nor rmdir, so the
            // lock's name stays taken.
            QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
        }

        AppRun next({QStringLiteral("--server"), _service.origin()}, home.environment());
        // Waits for either outcome, so a start that stands aside fails at once with its output
        // rather than after the full minute.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return !next.linesWith(kStarted).isEmpty() ||
                                next.process().state() == QProcess::NotRunning;
                     },
                     60'000),
                 qPrintable(next.output()));
        if (!next.running()) {
            next.finish();
            QFAIL(qPrintable(QStringLiteral("the start stood aside: ") + next.output()));
        }
        if (!removable) {
            QVERIFY2(next.output().contains(QStringLiteral("running without the single-instance lock")),
                     qPrintable(next.output()));
            return;
        }
        AppRun later({}, home.environment());
        QVERIFY(later.finish());
        // Tells a lock truly taken over from an app that merely ran on without one.
        QVERIFY2(later.output().contains(QStringLiteral("its window was brought to the front")),
                 qPrintable(later.output()));
    }

    // The supervisor takes no lock (its app would find it taken and leave), brings the app back
    // after a kill -9, and on SIGTERM ends it and itself.
    void supervisedAppComesBackAfterAKill() {
        Home home;
        AppRun supervisor({QStringLiteral("--supervise"), QStringLiteral("--server"), _service.origin()},
                          home.environment());
        QVERIFY2(supervisor.waitForLines(kStarted), qPrintable(supervisor.output()));
        // The start line comes through the supervisor's output but carries the app's pid. The next
        // check makes sure that the two processes differ and that a pid was found, as pidIn()
        // gives 0 otherwise.
        const qint64 firstApp = pidIn(supervisor.linesWith(kStarted).constFirst());
        QVERIFY(firstApp > 0 && firstApp != supervisor.process().processId());

        QElapsedTimer sinceKill;
        sinceKill.start();
        ::kill(pid_t(firstApp), SIGKILL);
        // The first such line belongs to the first launch, so the second marks the relaunch.
        QVERIFY2(supervisor.waitForLines(QStringLiteral("🛡 supervising the app"), 2),
                 qPrintable(supervisor.output()));
        qInfo("the app was started again %lld ms after its kill", sinceKill.elapsed());
        QVERIFY2(supervisor.waitForLines(kStarted, 2), qPrintable(supervisor.output()));
        const qint64 secondApp = pidIn(supervisor.linesWith(kStarted).constLast());
        QVERIFY(secondApp != firstApp);

        supervisor.process().terminate();
        QVERIFY(supervisor.finish());
        QCOMPARE(supervisor.exitCode(), 0);
        // Signal 0 sends nothing and only tests whether the pid exists, so a failing call here
        // means the app went with its supervisor.
        QVERIFY(::kill(pid_t(secondApp), 0) != 0);
        QVERIFY(contentOf(home.logFolder() + QStringLiteral("/supervisor.log"))
                    .contains(QStringLiteral("restarting")));
    }
};

QTEST_GUILESS_MAIN(TestAppProcess)
#include "test_app_process.moc"
