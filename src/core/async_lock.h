#pragma once

#include <QObject>

#include <coroutine>
#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

// Mutual exclusion between coroutines on one event loop. Waiters get the lock in the order
// they asked for it; the guard releases it when it goes out of scope, also by an exception.
//
// A guard may outlive its lock (a coroutine that resumes after its owner is gone and returns):
// releasing it then does nothing. Waiters still queued when the lock dies are never resumed.
class AsyncLock {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
        // Context of the queued hand-overs; those still queued when the lock dies are dropped.
        QObject context;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::weak_ptr<State> state)
            : _state(std::move(state)) {}
        Guard(Guard &&other) noexcept = default;
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        void release();

    private:
        std::weak_ptr<State> _state;
    };

    AsyncLock() = default;
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    bool isLocked() const { return _state->locked; }

    // co_await lock.acquire() -> Guard
    auto acquire() {
        struct Awaiter {
            // Only the lock owns its state, so hand-overs and waiters die with it.
            AsyncLock *lock;
            bool await_ready() {
                if (!lock->_state->locked) {
                    lock->_state->locked = true;
                    return true;
                }
                return false;
            }
            void await_suspend(std::coroutine_handle<> handle) { lock->_state->waiters.push_back(handle); }
            Guard await_resume() { return Guard(lock->_state); }
        };
        return Awaiter{this};
    }

private:
    static void unlock(State &state);

    std::shared_ptr<State> _state = std::make_shared<State>();
};
