#pragma once

#include "core/app_debug.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace playback_detail {

inline QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        AppDebug::logPlayer(QStringLiteral("❌ %1 failed · %2").arg(what, QString::fromUtf8(error.what())));
    } catch (...) {
        AppDebug::logPlayer(QStringLiteral("❌ %1 failed").arg(what));
    }
}

inline QCoro::Task<void> runIgnoringFailure(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace playback_detail

// Starts a task without waiting for it. Its failure is written to the player log, never lost.
inline void startDetached(QCoro::Task<void> task, const QString &what) {
    playback_detail::runLogged(std::move(task), what);
}

// Starts a task without waiting for it, for a report whose failure does not matter.
inline void startIgnoringFailure(QCoro::Task<void> task) {
    playback_detail::runIgnoringFailure(std::move(task));
}
