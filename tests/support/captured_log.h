#pragma once

#include <QByteArray>
#include <QStringList>

// Collects the log lines while it lives (one instance at a time): of one logging category, or of
// all of them. Every message still goes on to the previous handler, so failures show the log.
class CapturedLog {
public:
    CapturedLog();
    explicit CapturedLog(QByteArray category);
    ~CapturedLog();
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    const QStringList &lines() const { return _lines; }
    void clear() { _lines.clear(); }

    // The lines that contain `text`.
    QStringList matching(const QString &text) const;
    bool contains(const QString &text) const { return !matching(text).isEmpty(); }
    // Whether one line is exactly `line`.
    bool hasLine(const QString &line) const { return _lines.contains(line); }

    QStringList linesStartingWith(const QString &prefix) const;
    int count(const QString &prefix) const { return static_cast<int>(linesStartingWith(prefix).size()); }

private:
    friend struct CapturedLogHandler;
    QByteArray _category; // empty: every category
    QStringList _lines;
};
