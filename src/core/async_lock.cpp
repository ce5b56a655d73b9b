#include "async_lock.h"

#include <QMetaObject>

AsyncLock::Guard &AsyncLock::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        release();
        _lock = std::exchange(other._lock, nullptr);
    }
    return *this;
}

void AsyncLock::Guard::release() {
    if (auto *lock = std::exchange(_lock, nullptr)) {
        lock->unlock();
    }
}

void AsyncLock::unlock() {
    if (_waiters.empty()) {
        _locked = false;
        return;
    }
    // The lock passes straight to the next waiter; it resumes from the event loop, not from
    // inside the releasing coroutine.
    const std::coroutine_handle<> next = _waiters.front();
    _waiters.pop_front();
    QMetaObject::invokeMethod(
        &_context, [next] { next.resume(); }, Qt::QueuedConnection);
}
