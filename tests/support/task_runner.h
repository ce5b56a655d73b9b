#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// Runs a coroutine to its end inside a test, with the event loop turning, and hands back its
// result or rethrows its exception. Unlike QCoro::waitFor it does not hang when the task throws,
// and it gives up after `timeout`.
namespace test_support {

namespace internal {
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

struct Unit {};

template<typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    outcome->loop.quit();
}

inline QCoro::Task<Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Unit{};
}

template<typename T>
std::shared_ptr<Outcome<T>> drive(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    auto outcome = std::make_shared<Outcome<T>>();
    settle(std::move(task), outcome);
    if (!outcome->done) {
        QTimer::singleShot(timeout, &outcome->loop, &QEventLoop::quit);
        outcome->loop.exec();
    }
    if (!outcome->done) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return outcome;
}
} // namespace internal

template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    return std::move(*internal::drive(std::move(task), timeout)->value);
}

inline void runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    internal::drive(internal::asUnit(std::move(task)), timeout);
}

} // namespace test_support
