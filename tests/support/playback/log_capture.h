#pragma once

#include <QStringList>

// Collects every line of the debug log while it lives (and still lets them through).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return _lines; }
    // The lines that contain `text`.
    QStringList matching(const QString &text) const;
    bool contains(const QString &text) const { return !matching(text).isEmpty(); }
    void clear() { _lines.clear(); }

private:
    QStringList _lines;
};
