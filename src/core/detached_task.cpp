/*
 * Runs coroutines that nobody awaits by wrapping each in a second one that catches whatever it
 * throws. QCoro tasks start at once, and discarding the returned Task does not stop them.
 */
#include "detached_task.h"

namespace {

// `channel` stays a reference while the task is suspended, so the category must outlive it; `what`
// is copied into the coroutine frame.
QCoro::Task<void> runLogged(QCoro::Task<void> task, const QLoggingCategory &channel, QString what) {
    try {
        co_await std::move(task);
    } catch (...) {
        AppDebug::write(
            channel, QStringLiteral("❌ %1 failed · %2").arg(what, describeFailure(std::current_exception())));
    }
}

QCoro::Task<void> runIgnoringFailure(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

QString describeFailure(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void startDetached(QCoro::Task<void> task, const QLoggingCategory &channel, const QString &what) {
    runLogged(std::move(task), channel, what);
}

void startIgnoringFailure(QCoro::Task<void> task) {
    runIgnoringFailure(std::move(task));
}
