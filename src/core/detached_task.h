#pragma once

#include "app_debug.h"
#include <QString>

#include <exception>

#include <qcoro/qcorotask.h>

// What a caught failure says, for a log line.
QString describeFailure(const std::exception_ptr &failure);

// Starts a task without waiting for it. Its failure is written to the given log channel as
// "❌ <what> failed · <reason>", never lost.
void startDetached(QCoro::Task<void> task, const QLoggingCategory &channel, const QString &what);

// Starts a task without waiting for it, for work whose failure does not matter (a report).
void startIgnoringFailure(QCoro::Task<void> task);
