/*
 * Checks that an async lock lets one coroutine at a time into its section, serves them in the
 * order they asked, and is freed when a section throws. The coroutines write "in" and "out" to a
 * shared trace, so an overlap would show as two "in" entries in a row. all() awaits them one after
 * another within a single runTask().
 */
#include "core/async_lock.h"
#include "support/task_runner.h"

#include <QTest>

#include <memory>
#include <vector>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

QCoro::Task<void> holdFor(AsyncLock &lock, QStringList &trace, QString name, std::chrono::milliseconds hold,
                          bool fail = false) {
    // The guard lives until the coroutine ends, so the throw below also releases the lock, after
    // "out" is written.
    const AsyncLock::Guard guard = co_await lock.acquire();
    trace << name + QStringLiteral(" in");
    co_await QCoro::sleepFor(hold);
    trace << name + QStringLiteral(" out");
    if (fail) {
        throw std::runtime_error("failed inside the lock");
    }
}

QCoro::Task<void> all(std::vector<QCoro::Task<void>> tasks) {
    for (auto &task : tasks) {
        // Swallowed, so that the failure of "a" does not end the loop before "b" and "c" are
        // awaited.
        try {
            co_await std::move(task);
        } catch (const std::exception &) {
        }
    }
}

} // namespace

class TestAsyncLock : public QObject {
    Q_OBJECT
private slots:
    void sectionsRunAloneInArrivalOrderAndAFailureReleases() {
        AsyncLock lock;
        QStringList trace;
        std::vector<QCoro::Task<void>> tasks;
        tasks.push_back(holdFor(lock, trace, "a", 30ms, true));
        tasks.push_back(holdFor(lock, trace, "b", 0ms));
        tasks.push_back(holdFor(lock, trace, "c", 10ms));
        runTask(all(std::move(tasks)));
        QCOMPARE(trace, (QStringList{"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!lock.isLocked());
    }

    // A coroutine that resumes after the owner of its lock is gone releases its guard safely,
    // and the waiters of that lock are never resumed.
    void aGuardMayOutliveItsLock() {
        auto lock = std::make_unique<AsyncLock>();
        QStringList trace;
        QCoro::Task<void> holder = holdFor(*lock, trace, "holder", 20ms);
        QCoro::Task<void> waiter = holdFor(*lock, trace, "waiter", 0ms);
        lock.reset();
        runTask(std::move(holder));
        QTest::qWait(20);
        QCOMPARE(trace, (QStringList{"holder in", "holder out"}));
    }
};

QTEST_GUILESS_MAIN(TestAsyncLock)
#include "test_async_lock.moc"
