/*
 * Puts a free function in Qt's process-wide message handler slot, which adds each message to the
 * living LogCapture's list and then hands it to the handler installed before.
 */
#include "log_capture.h"

#include <QtGlobal>

namespace {

QStringList *gLines = nullptr;
QtMessageHandler gPrevious = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (gLines) {
        gLines->append(message);
    }
    if (gPrevious) {
        gPrevious(type, context, message);
    }
}

} // namespace

LogCapture::LogCapture() {
    // One capture at a time: a second would save capture() itself as the previous handler, and the
    // first message would then recurse without end.
    Q_ASSERT(!gLines);
    gLines = &_lines;
    gPrevious = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(gPrevious);
    gLines = nullptr;
}

QStringList LogCapture::matching(const QString &text) const {
    QStringList result;
    for (const QString &line : _lines) {
        if (line.contains(text)) {
            result << line;
        }
    }
    return result;
}
