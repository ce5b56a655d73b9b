// A stop from outside (a shutdown, a service manager, Ctrl+C, the supervisor's own stop) while the
// venue's player plays: the app saves what a close saves (the window bounds, the volume), lets go
// of the audio player and exits with status 0, and under the supervisor nothing is started again.
// It is no pause of anyone's: the next start plays on, as after any other end nobody chose.

#include "demo_venue.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace {

const QString kStarted = QStringLiteral("▶ Orvanta");

// A number of the preference file as the app left it on disk; nothing when it is not there.
std::optional<double> savedNumber(const QString &key) {
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(settingsOnDisk()));
    bool ok = false;
    const double number = match.captured(1).trimmed().toDouble(&ok);
    return match.hasMatch() && ok ? std::optional(number) : std::nullopt;
}

QString shown(std::optional<double> number) {
    return number ? QString::number(*number) : QStringLiteral("nothing");
}

} // namespace

class TestStopSignal : public QObject {
    Q_OBJECT

    DemoVenue _venue{{}};
    int _row = 0;

private slots:
    void initTestCase() {
        const QString error = _venue.setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup() { _venue.app.terminate(); }

    void cleanupTestCase() { QVERIFY(_venue.tearDown()); }

    void aStopFromOutsideSavesAndEndsCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("supervised");
        QTest::newRow("SIGTERM") << SIGTERM << false;
        QTest::newRow("SIGINT") << SIGINT << false;
        QTest::newRow("SIGTERM to the supervisor") << SIGTERM << true;
    }

    void aStopFromOutsideSavesAndEndsCleanly() {
        QFETCH(int, signal);
        QFETCH(bool, supervised);
        AppProcess &app = _venue.app;
        // Too narrow a window: the app opens it at the least width, and only a save on the stop
        // puts that width into the file.
        {
            QSettings saved(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"));
            saved.setValue(QStringLiteral("desktop_window_width"), 300);
            saved.setValue(QStringLiteral("desktop_window_height"), 500);
            saved.sync();
        }
        app.start(supervised ? QStringList{QStringLiteral("--supervise")} : QStringList());
        QVERIFY(_venue.post(QStringLiteral("resume")));
        QVERIFY2(
            waitUntil([&] { return _venue.sink.firstSoundAfter(app.startedAtMs()).has_value(); }, 30'000),
            qPrintable(app.tail()));
        // A volume that is applied, and not yet saved (that waits half a second), when the stop comes.
        const double volume = 0.3 + 0.01 * ++_row;
        const qsizetype acks = app.log().count(QStringLiteral("ack ids"));
        QVERIFY(_venue.post(QStringLiteral("set_volume"), QJsonObject{{"volume", volume}}));
        QVERIFY2(QTest::qWaitFor([&] { return app.log().count(QStringLiteral("ack ids")) > acks; }, 15'000),
                 qPrintable(app.tail()));
        const qint64 player = supervised ? app.childPid() : app.pid();
        QVERIFY(player > 0);

        const bool savedBefore = savedNumber(QStringLiteral("orvanta_player_output_volume")) == volume;
        QCOMPARE(::kill(pid_t(app.pid()), signal), 0);
        qInfo("the volume was %s on disk when the stop came", savedBefore ? "already" : "not yet");

        QVERIFY2(waitUntil([&] { return !app.running(); }, 10'000), qPrintable(app.tail()));
        QVERIFY2(app.exitCode() == 0,
                 qPrintable(QStringLiteral("ended with %1:\n%2")
                                .arg(app.exitCode() < 0 ? QStringLiteral("a signal")
                                                        : QString::number(app.exitCode()),
                                     app.tail())));
        QVERIFY2(::kill(pid_t(player), 0) != 0, "the player outlived the supervisor");
        if (supervised) {
            QVERIFY2(
                app.log().contains(QStringLiteral("🛡 the app exited with status 0 · supervisor ends")),
                qPrintable(app.tail()));
            QCOMPARE(app.log().count(kStarted), 1);
        }
        QVERIFY2(qAbs(savedNumber(QStringLiteral("orvanta_player_output_volume")).value_or(-1) - volume) <
                     1e-9,
                 qPrintable(QStringLiteral("the saved volume is %1, not %2")
                                .arg(shown(savedNumber(QStringLiteral("orvanta_player_output_volume"))))
                                .arg(volume)));
        QVERIFY2(savedNumber(QStringLiteral("desktop_window_width")) == 420.0,
                 qPrintable(QStringLiteral("the saved width is %1, not 420")
                                .arg(shown(savedNumber(QStringLiteral("desktop_window_width"))))));
        QCOMPARE(savedNumber(QStringLiteral("desktop_window_height")), std::optional(500.0));
        QVERIFY2(settingsOnDisk().contains("orvanta_player_playing=true"), settingsOnDisk().constData());
    }
};

QTEST_GUILESS_MAIN(TestStopSignal)
#include "test_stop_signal.moc"
