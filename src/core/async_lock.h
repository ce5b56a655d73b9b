#pragma once

#include <QObject>

#include <coroutine>
#include <deque>

#include <qcoro/qcorotask.h>

// Mutual exclusion between coroutines on one event loop. Waiters get the lock in the order
// they asked for it; the guard releases it when it goes out of scope, also by an exception.
class AsyncLock {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncLock *lock)
            : _lock(lock) {}
        Guard(Guard &&other) noexcept
            : _lock(std::exchange(other._lock, nullptr)) {}
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release();

    private:
        AsyncLock *_lock = nullptr;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    bool isLocked() const { return _locked; }

    // co_await lock.acquire() -> Guard
    auto acquire() {
        struct Awaiter {
            AsyncLock *lock;
            bool await_ready() {
                if (!lock->_locked) {
                    lock->_locked = true;
                    return true;
                }
                return false;
            }
            void await_suspend(std::coroutine_handle<> handle) { lock->_waiters.push_back(handle); }
            Guard await_resume() { return Guard(lock); }
        };
        return Awaiter{this};
    }

private:
    void unlock();

    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
    // Context of the queued hand-over; hand-overs still queued when the lock dies are dropped.
    QObject _context;
};
