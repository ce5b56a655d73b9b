#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

struct JournalEntry {
    QString what; // "start" or "fail"
    qint64 pid = 0;
    qint64 atMs = 0;
};

// The stand-in app's own record of its starts and failures.
QList<JournalEntry> readJournal(const QString &path) {
    QList<JournalEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.value(0) == "start" && parts.size() == 3) {
            entries.append({QStringLiteral("start"), parts[1].toLongLong(), parts[2].toLongLong()});
        } else if (parts.value(0) == "fail" && parts.size() == 2) {
            entries.append({QStringLiteral("fail"), 0, parts[1].toLongLong()});
        }
    }
    return entries;
}

qsizetype count(const QList<JournalEntry> &entries, const QString &what) {
    return std::count_if(entries.begin(), entries.end(),
                         [&](const JournalEntry &e) { return e.what == what; });
}

bool alive(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0;
}

// `supervisor_stand_in --supervise MODE JOURNAL...`, its output kept for a failure's message.
struct SupervisedStandIn {
    QTemporaryDir dir;
    QString journal = dir.filePath(QStringLiteral("journal"));
    QProcess supervisor;

    explicit SupervisedStandIn(const QStringList &mode) {
        supervisor.setProcessChannelMode(QProcess::MergedChannels);
        supervisor.start(QStringLiteral(SUPERVISOR_STAND_IN),
                         QStringList{QStringLiteral("--supervise"), mode.value(0), journal} + mode.mid(1));
    }
    ~SupervisedStandIn() {
        if (supervisor.state() != QProcess::NotRunning) {
            supervisor.kill();
            supervisor.waitForFinished();
        }
    }
    QList<JournalEntry> entries() const { return readJournal(journal); }
    QString output() { return QString::fromUtf8(supervisor.readAll()); }
};

} // namespace

class TestSupervisor : public QObject {
    Q_OBJECT
private slots:
    // A signal (SIGABRT), a failure status and a kill -9, each followed by a start within 2 s;
    // then the app's normal exit ends the supervisor with status 0.
    void restartsAfterEachFailureUntilANormalExit() {
        SupervisedStandIn run({QStringLiteral("crash"), QStringLiteral("3")});

        QVERIFY(run.supervisor.waitForFinished(30'000));
        const QString output = run.output();
        QCOMPARE(run.supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.supervisor.exitCode(), 0);
        const QList<JournalEntry> entries = run.entries();
        QCOMPARE(count(entries, QStringLiteral("start")), 4);
        QCOMPARE(count(entries, QStringLiteral("fail")), 3);
        qint64 slowest = 0;
        for (qsizetype i = 0; i + 1 < entries.size(); ++i) {
            if (entries[i].what == QLatin1String("fail")) {
                QCOMPARE(entries[i + 1].what, QStringLiteral("start"));
                slowest = std::max(slowest, entries[i + 1].atMs - entries[i].atMs);
            }
        }
        qInfo("slowest restart: %lld ms after the failure", slowest);
        QVERIFY2(slowest < 2000, qPrintable(output));
    }

    // Five quick restarts, then none for a long while; a stop signal in that wait ends it.
    void backsOffAfterACrashLoop() {
        SupervisedStandIn run({QStringLiteral("crash"), QStringLiteral("1000")});
        QTRY_VERIFY_WITH_TIMEOUT(count(run.entries(), QStringLiteral("fail")) == 6, 30'000);

        // The bound is the point here: the sixth restart waits a minute, not half a second.
        QTest::qWait(5000);
        QCOMPARE(count(run.entries(), QStringLiteral("start")), 6);
        QCOMPARE(run.supervisor.state(), QProcess::Running);

        run.supervisor.terminate();
        QVERIFY(run.supervisor.waitForFinished(10'000));
        const QString output = run.output();
        QVERIFY2(output.contains(QStringLiteral("restarting in 60000 ms")), qPrintable(output));
        QCOMPARE(run.supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.supervisor.exitCode(), 0);
    }

    // The app beats through twice the hang limit (3 s) and is left alone; then its main thread
    // sticks, and it is killed and started again within the limit and one check.
    void aHungAppIsKilledAndStartedAgain() {
        SupervisedStandIn run({QStringLiteral("hang")});

        QVERIFY(run.supervisor.waitForFinished(30'000));
        const QString output = run.output();
        QCOMPARE(run.supervisor.exitCode(), 0);
        const QList<JournalEntry> entries = run.entries();
        QCOMPARE(count(entries, QStringLiteral("start")), 2);
        QCOMPARE(entries.value(1).what, QStringLiteral("fail"));
        QVERIFY2(entries[1].atMs - entries[0].atMs > 4000, qPrintable(output)); // well past the limit
        QVERIFY2(output.contains(QStringLiteral("the app has not answered")), qPrintable(output));
        const qint64 restart = entries[2].atMs - entries[1].atMs;
        qInfo("started again %lld ms after it hung", restart);
        QVERIFY2(restart >= 3000 && restart < 3000 + 750 + 2000, qPrintable(output));
    }

    void stopSignalEndsTheAppAndTheSupervisor_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void stopSignalEndsTheAppAndTheSupervisor() {
        QFETCH(int, signal);
        SupervisedStandIn run({QStringLiteral("wait")});
        QTRY_VERIFY_WITH_TIMEOUT(count(run.entries(), QStringLiteral("start")) == 1, 15'000);
        const qint64 app = run.entries().constFirst().pid;
        QVERIFY(alive(app));

        ::kill(pid_t(run.supervisor.processId()), signal);

        QVERIFY(run.supervisor.waitForFinished(15'000));
        QCOMPARE(run.supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.supervisor.exitCode(), 0);
        // Ended and reaped by the supervisor, not left behind.
        QVERIFY(!alive(app));
        QCOMPARE(count(run.entries(), QStringLiteral("start")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSupervisor)
#include "test_supervisor.moc"
