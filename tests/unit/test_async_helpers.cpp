#include "core/async_lock.h"
#include "core/task_timeout.h"
#include "task_runner.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <vector>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

QCoro::Task<void> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<void> holdLock(AsyncLock *lock, QStringList *trace, QString name,
                           std::chrono::milliseconds work) {
    auto guard = co_await lock->acquire();
    *trace << name + QStringLiteral(" in");
    co_await sleep(work);
    *trace << name + QStringLiteral(" out");
}

// The way of a member coroutine: after the wait, it goes on only while its owner lives.
QCoro::Task<void> holdLockOf(QPointer<QObject> owner, AsyncLock *lock, QStringList *trace, QString name) {
    auto guard = co_await lock->acquire();
    *trace << name + (owner ? QStringLiteral(" in") : QStringLiteral(" found its owner gone"));
}

QCoro::Task<void> failInsideLock(AsyncLock *lock) {
    auto guard = co_await lock->acquire();
    co_await sleep(5ms);
    throw std::runtime_error("boom");
}

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value) {
    co_await sleep(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
    co_await sleep(delay);
    throw std::runtime_error("failed inside");
}

// The slow side of a race: counts how many of them still ran to their end.
QCoro::Task<int> slowAnswer(std::shared_ptr<int> finished) {
    co_await sleep(300ms);
    ++*finished;
    co_return 1;
}

QCoro::Task<void> slowWork(std::shared_ptr<int> finished) {
    co_await slowAnswer(std::move(finished));
}

QCoro::Task<void> all(std::vector<QCoro::Task<void>> tasks) {
    for (auto &task : tasks) {
        co_await std::move(task);
    }
}

} // namespace

class TestAsyncHelpers : public QObject {
    Q_OBJECT
private slots:
    void lockServesWaitersInOrder() {
        AsyncLock lock;
        QStringList trace;
        std::vector<QCoro::Task<void>> tasks;
        // The first holds the lock longest; the others must still come in the order they asked.
        tasks.push_back(holdLock(&lock, &trace, QStringLiteral("a"), 30ms));
        tasks.push_back(holdLock(&lock, &trace, QStringLiteral("b"), 1ms));
        tasks.push_back(holdLock(&lock, &trace, QStringLiteral("c"), 1ms));
        runTask(all(std::move(tasks)));
        QCOMPARE(trace, QStringList({"a in", "a out", "b in", "b out", "c in", "c out"}));
        QVERIFY(!lock.isLocked());
    }

    void lockIsReleasedByAnException() {
        AsyncLock lock;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(failInsideLock(&lock)));
        QVERIFY(!lock.isLocked());
        QStringList trace;
        runTask(holdLock(&lock, &trace, QStringLiteral("next"), 1ms));
        QCOMPARE(trace.size(), 2);
    }

    // A coroutine that resumes after the owner of its lock is gone releases its guard safely;
    // a waiter of that lock still resumes (else its frame would leak) and finds its owner gone.
    void aGuardMayOutliveItsLock() {
        auto owner = std::make_unique<QObject>();
        auto lock = std::make_unique<AsyncLock>();
        QStringList trace;
        QCoro::Task<void> holder = holdLock(lock.get(), &trace, QStringLiteral("holder"), 20ms);
        QCoro::Task<void> waiter = holdLockOf(owner.get(), lock.get(), &trace, QStringLiteral("waiter"));
        lock.reset();
        owner.reset();
        QVERIFY(!waiter.isReady());
        runTask(std::move(holder));
        QTRY_VERIFY(waiter.isReady());
        QVERIFY(trace.removeOne(QStringLiteral("waiter found its owner gone")));
        QCOMPARE(trace, QStringList({"holder in", "holder out"}));
    }

    void timeoutPassesResultsAndErrorsThrough() {
        QCOMPARE(runTask(withTimeout(answerAfter(5ms, 42), 2s)), 42);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(withTimeout(failAfter(5ms), 2s)));
        runTask(withTimeout(sleep(5ms), 2s));
    }

    // The task that lost is not cancelled: it runs to its end unobserved (and frees its frame).
    void timeoutFiresWhenTheTaskIsSlow() {
        auto finished = std::make_shared<int>(0);
        try {
            runTask(withTimeout(slowAnswer(finished), 50ms));
            QFAIL("must time out");
        } catch (const TimeoutError &error) {
            QCOMPARE(error.after(), 50ms);
        }
        QVERIFY_THROWS_EXCEPTION(TimeoutError, runTask(withTimeout(slowWork(finished), 50ms)));
        QTRY_COMPARE(*finished, 2);
    }
};

QTEST_GUILESS_MAIN(TestAsyncHelpers)
#include "test_async_helpers.moc"
