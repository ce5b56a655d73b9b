#pragma once

#include "app_debug.h"

#include <QString>

#include <exception>

#include <qcoro/qcorotask.h>

namespace internal {
inline QCoro::Task<void> logFailureOf(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        AppDebug::log(QStringLiteral("❌ %1 failed · %2").arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        AppDebug::log(QStringLiteral("❌ %1 failed").arg(what));
    }
}
} // namespace internal

// Starts a task without waiting for it; a failure is logged instead of being lost.
inline void startDetached(QCoro::Task<void> task, const QString &what) {
    internal::logFailureOf(std::move(task), what);
}
