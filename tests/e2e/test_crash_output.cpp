// A venue's app that holds its sign-in (the token in the keyring, used for the service and the
// realtime channel) crashes, on its own and under the supervisor. Nothing written about it, its
// terminal output, its log file and the supervisor's, holds the token.

#include "data/token_store.h"
#include "demo_venue.h"
#include "process/log_file_sink.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

const QString kStarted = QStringLiteral("▶ Orvanta");
// The app has read the token, and both the service and the realtime channel have accepted it.
const QString kSignedInAndListening = QStringLiteral("subscription_succeeded · channel=");

// Each log file of the folder (the rotated ones too), by name.
QMap<QString, QString> logFiles() {
    QMap<QString, QString> files;
    const QDir folder(logFolder());
    for (const QString &name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            files.insert(name, QString::fromUtf8(file.readAll()));
        }
    }
    return files;
}

// The forms a token may take in a text: whole, and (for an "id|secret" token) its secret part.
QStringList tokenForms(const QString &token) {
    QStringList forms{token};
    const qsizetype bar = token.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        forms << token.mid(bar + 1);
    }
    return forms;
}

} // namespace

class TestCrashOutput : public QObject {
    Q_OBJECT

    DemoVenue _venue{{}};
    QString _token;

private slots:
    void initTestCase() {
        // The segmentation fault is sent on purpose: in the sanitizer build the app dies of it as
        // in any other, rather than the sanitizer reporting it (a report fails the test).
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":handle_segv=0");
        const QString error = _venue.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const std::optional<QString> token = test_support::runTask(ProtectedTokenStore().read());
        QVERIFY(token && token->size() >= 16);
        _token = *token;
    }

    void cleanup() { _venue.app.terminate(); }

    void cleanupTestCase() { QVERIFY(_venue.tearDown()); }

    void noTokenInWhatACrashLeaves_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("supervised");
        QTest::newRow("segmentation fault") << SIGSEGV << false;
        QTest::newRow("abort") << SIGABRT << false;
        QTest::newRow("segmentation fault, supervised") << SIGSEGV << true;
        QTest::newRow("abort, supervised") << SIGABRT << true;
    }

    void noTokenInWhatACrashLeaves() {
        QFETCH(int, signal);
        QFETCH(bool, supervised);
        AppProcess &app = _venue.app;
        app.start(supervised ? QStringList{QStringLiteral("--supervise")} : QStringList());
        QVERIFY2(waitUntil([&] { return app.log().contains(kSignedInAndListening); }, 60'000),
                 qPrintable(app.tail()));

        const qint64 target = supervised ? app.childPid() : app.pid();
        QVERIFY(target > 0);
        QCOMPARE(::kill(pid_t(target), signal), 0);
        if (supervised) {
            // The supervisor tells of the crash and brings the app back, signed in again.
            QVERIFY2(waitUntil(
                         [&] { return app.log().contains(QStringLiteral("🛡 the app ended by a signal")); },
                         10'000),
                     qPrintable(app.tail()));
            QVERIFY2(waitUntil([&] { return app.log().count(kSignedInAndListening) >= 2; }, 60'000),
                     qPrintable(app.tail()));
            QVERIFY(app.terminate());
        } else {
            QVERIFY(waitUntil([&] { return !app.running(); }, 10'000));
        }

        QMap<QString, QString> written = logFiles();
        QVERIFY2(written.value(QStringLiteral("orvanta.log")).contains(kSignedInAndListening),
                 qPrintable(written.keys().join(QLatin1Char(' '))));
        if (supervised) {
            QVERIFY(written.value(QStringLiteral("supervisor.log"))
                        .contains(QStringLiteral("ended by a signal")));
        }
        written.insert(QStringLiteral("stdout and stderr"), app.log());
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            for (const QString &form : tokenForms(_token)) {
                const qsizetype at = it.value().indexOf(form);
                QVERIFY2(at < 0, qPrintable(QStringLiteral("the token in %1: …%2…")
                                                .arg(it.key(),
                                                     it.value().mid(std::max<qsizetype>(0, at - 200), 400))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashOutput)
#include "test_crash_output.moc"
