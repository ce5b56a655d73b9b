#include "process/restart_policy.h"

#include <QTest>

using namespace std::chrono;

class TestRestartPolicy : public QObject {
    Q_OBJECT
private slots:
    // Each run of the app lasts `runs[i]` ms before it fails; the clock also moves on by each
    // delay the policy asks for, as the supervisor's would.
    void delays_data() {
        QTest::addColumn<QList<int>>("runs");
        QTest::addColumn<QList<int>>("delays");

        const int soon = int(RestartPolicy::kDelay.count());
        const int backOff = int(RestartPolicy::kBackOff.count());
        QTest::newRow("one failure") << QList<int>{1000} << QList<int>{soon};
        // The restart after a back-off counts too, so four quick ones follow it.
        QTest::newRow("crash loop: five quick restarts, then a back-off, again and again")
            << QList<int>(13, 100)
            << QList<int>{soon, soon, soon, soon, soon, backOff, soon, soon, soon, soon, backOff, soon, soon};
        QTest::newRow("a failure every 13 s never backs off")
            << QList<int>(10, 13'000) << QList<int>(10, soon);
        // Five quick restarts, the first at 0.6 s; the sixth failure comes as that one turns a
        // minute old, or just before.
        QTest::newRow("sixth failure once the first restart is a minute old")
            << QList<int>{100, 100, 100, 100, 100, 57'100} << QList<int>{soon, soon, soon, soon, soon, soon};
        QTest::newRow("sixth failure just within the minute")
            << QList<int>{100, 100, 100, 100, 100, 57'000}
            << QList<int>{soon, soon, soon, soon, soon, backOff};
    }

    void delays() {
        QFETCH(QList<int>, runs);
        QFETCH(QList<int>, delays);
        steady_clock::time_point now{};
        RestartPolicy policy([&now] { return now; });

        QList<int> asked;
        for (int run : runs) {
            now += milliseconds(run);
            const milliseconds delay = policy.nextRestartDelay();
            asked.append(int(delay.count()));
            now += delay;
        }

        QCOMPARE(asked, delays);
    }
};

QTEST_GUILESS_MAIN(TestRestartPolicy)
#include "test_restart_policy.moc"
