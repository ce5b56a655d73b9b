/*
 * Takes over Qt's process-wide message handler for the lifetime of one object and keeps the
 * messages that fit its category. A Qt handler is a plain function without user data, so the
 * constructor leaves the object in a file-level pointer where the handler finds it. The destructor
 * puts the earlier handler back and clears that pointer, after which a new instance may be made.
 */
#include "captured_log.h"

#include <QtGlobal>

#include <utility>

namespace {

CapturedLog *gCurrent = nullptr;
QtMessageHandler gPrevious = nullptr;

} // namespace

struct CapturedLogHandler {
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (CapturedLog *log = gCurrent) {
            // A message without a category name passes only the empty filter.
            if (log->_category.isEmpty() || (context.category && log->_category == context.category)) {
                log->_lines.append(message);
            }
        }
        if (gPrevious) {
            gPrevious(type, context, message);
        }
    }
};

CapturedLog::CapturedLog()
    : CapturedLog(QByteArray()) {}

CapturedLog::CapturedLog(QByteArray category)
    : _category(std::move(category)) {
    Q_ASSERT(!gCurrent);
    gCurrent = this;
    gPrevious = qInstallMessageHandler(&CapturedLogHandler::handle);
}

CapturedLog::~CapturedLog() {
    qInstallMessageHandler(gPrevious);
    gCurrent = nullptr;
}

QStringList CapturedLog::matching(const QString &text) const {
    QStringList found = _lines;
    found.removeIf([&text](const QString &line) { return !line.contains(text); });
    return found;
}

QStringList CapturedLog::linesStartingWith(const QString &prefix) const {
    QStringList found = _lines;
    found.removeIf([&prefix](const QString &line) { return !line.startsWith(prefix); });
    return found;
}
