#include "async_lock.h"

#include <QCoreApplication>
#include <QMetaObject>

AsyncLock::State::~State() {
    for (const std::coroutine_handle<> waiter : waiters) {
        resumeLater(waiter);
    }
}

AsyncLock::Guard &AsyncLock::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        release();
        _state = std::move(other._state);
    }
    return *this;
}

void AsyncLock::Guard::release() {
    const std::shared_ptr<State> state = std::exchange(_state, {}).lock();
    if (state) {
        unlock(*state);
    }
}

void AsyncLock::unlock(State &state) {
    if (state.waiters.empty()) {
        state.locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop, not from
    // inside the releasing coroutine.
    const std::coroutine_handle<> next = state.waiters.front();
    state.waiters.pop_front();
    resumeLater(next);
}

void AsyncLock::resumeLater(std::coroutine_handle<> waiter) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}
