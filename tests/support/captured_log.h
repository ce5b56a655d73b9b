#pragma once

#include <QByteArray>
#include <QMessageLogContext>
#include <QStringList>
#include <QtGlobal>

#include <utility>

// Collects the lines of one logging category while it lives (one instance at a time), and
// passes every message on to the previous handler so that failures still show the log.
class CapturedLog {
public:
    explicit CapturedLog(QByteArray category)
        : _category(std::move(category)) {
        current() = this;
        _previous = qInstallMessageHandler(&CapturedLog::handle);
    }
    ~CapturedLog() {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    const QStringList &lines() const { return _lines; }
    void clear() { _lines.clear(); }

    QStringList linesStartingWith(const QString &prefix) const {
        QStringList found;
        for (const QString &line : _lines) {
            if (line.startsWith(prefix)) {
                found.append(line);
            }
        }
        return found;
    }
    int count(const QString &prefix) const { return static_cast<int>(linesStartingWith(prefix).size()); }
    bool contains(const QString &line) const { return _lines.contains(line); }

private:
    static CapturedLog *&current() {
        static CapturedLog *instance = nullptr;
        return instance;
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        CapturedLog *log = current();
        if (log && context.category && log->_category == context.category) {
            log->_lines.append(message);
        }
        if (log && log->_previous) {
            log->_previous(type, context, message);
        }
    }

    QByteArray _category;
    QtMessageHandler _previous = nullptr;
    QStringList _lines;
};
