#pragma once

#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds after)
        : std::runtime_error("timed out after " + std::to_string(after.count()) + " ms")
        , _after(after) {}
    std::chrono::milliseconds after() const { return _after; }

private:
    std::chrono::milliseconds _after;
};

namespace internal {

class TaskSettledSignal : public QObject {
    Q_OBJECT
signals:
    void settled();
};

template <typename T> struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    TaskSettledSignal signal;
};

struct Nothing {};

template <typename T> QCoro::Task<void> settleInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
    try {
        state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->settled = true;
    emit state->signal.settled();
}

inline QCoro::Task<Nothing> asNothing(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Nothing{};
}

template <typename T>
QCoro::Task<T> raceAgainstTimer(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    auto state = std::make_shared<RaceState<T>>();
    // Runs on by itself; when the timer wins, the task still finishes and its result is dropped.
    settleInto(std::move(task), state);
    if (!state->settled) {
        co_await qCoro(&state->signal, &TaskSettledSignal::settled, timeout);
    }
    if (!state->settled) {
        throw TimeoutError(timeout);
    }
    if (state->error) {
        std::rethrow_exception(state->error);
    }
    co_return std::move(*state->value);
}

} // namespace internal

// Waits at most `timeout` (a negative one: without end) for `signal` of `object`; false when the
// time ran out. Unlike
// qCoro(object, signal, timeout), the wait also ends when the object is destroyed meanwhile:
// QCoro's connections die with the object, and the waiting coroutine would never resume (its
// frames, and all they hold, would leak).
template <typename T, typename Signal>
QCoro::Task<bool> waitForSignal(T *object, Signal signal, std::chrono::milliseconds timeout) {
    internal::TaskSettledSignal ended; // lives in this frame, so the time-out always fires
    bool done = false;
    const auto end = [&done, &ended] {
        if (!std::exchange(done, true)) {
            emit ended.settled();
        }
    };
    QObject::connect(object, signal, &ended, end);
    QObject::connect(object, &QObject::destroyed, &ended, end);
    co_await qCoro(&ended, &internal::TaskSettledSignal::settled, timeout);
    co_return done;
}

// Waits for the task at most `timeout`; throws TimeoutError when the time runs out first.
// The task itself is not cancelled (coroutines cannot be); it runs to its end unobserved.
template <typename T> QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    return internal::raceAgainstTimer(std::move(task), timeout);
}

inline QCoro::Task<void> withTimeout(QCoro::Task<void> task, std::chrono::milliseconds timeout) {
    co_await internal::raceAgainstTimer(internal::asNothing(std::move(task)), timeout);
}
