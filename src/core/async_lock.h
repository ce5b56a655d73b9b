#pragma once

// A Qt header before QCoro's: without it, moc cannot parse <concepts> for the files that include this.
#include <QObject>

#include <coroutine>
#include <deque>
#include <memory>

#include <qcoro/qcorotask.h>

// Mutual exclusion between coroutines on one event loop. Waiters get the lock in the order
// they asked for it; the guard releases it when it goes out of scope, also by an exception.
//
// A guard may outlive its lock (a coroutine that resumes after its owner is gone and returns):
// releasing it then does nothing. Waiters still queued when the lock dies resume later, from the
// event loop, without it (a coroutine never resumed would leak its frame): like after any co_await,
// they check first that their owner still lives.
class AsyncLock {
    struct State {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
        ~State();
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
            // Only the lock owns its state; a waiter may resume after both are gone.
            std::weak_ptr<State> state;
            bool await_ready() {
                const std::shared_ptr<State> live = state.lock();
                if (!live->locked) {
                    live->locked = true;
                    return true;
                }
                return false;
            }
            void await_suspend(std::coroutine_handle<> handle) { state.lock()->waiters.push_back(handle); }
            Guard await_resume() { return Guard(state); }
        };
        return Awaiter{_state};
    }

private:
    static void unlock(State &state);
    static void resumeLater(std::coroutine_handle<> waiter);

    std::shared_ptr<State> _state = std::make_shared<State>();
};
