#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

// Where the log files go: $XDG_STATE_HOME/Orvanta/logs on Linux (~/.local/state/Orvanta/logs
// when unset), the local application data folder + "/logs" on Windows, ~/Library/Logs/Orvanta
// on macOS.
QString logFolder();

// While it lives, every message of the process (whatever reaches Qt's message handler: the
// app's channels and Qt's own warnings) also goes to `filePath`, one timestamped line each,
// written through at once so that a crash loses at most the line being written. When a line
// would take the file past `maxBytes`, the files shift (x.log -> x.log.1 -> x.log.2 ...) so
// that `keptFiles` remain in all. Messages still reach the previous handler (stderr). Secrets
// that slipped into a line are masked in both. One sink at a time.
class LogFileSink {
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kKeptFiles = 3;

    explicit LogFileSink(QString filePath, qint64 maxBytes = kMaxBytes, int keptFiles = kKeptFiles);
    ~LogFileSink();
    LogFileSink(const LogFileSink &) = delete;
    LogFileSink &operator=(const LogFileSink &) = delete;

    // Whether lines reach the file (false when its folder or the file cannot be written).
    bool isOpen() const { return _file.isOpen(); }

private:
    friend struct LogFileSinkHandler;
    void append(QtMsgType type, const char *category, const QString &message);
    bool open();
    void rotate();
    QString rotatedPath(int index) const;

    QString _path;
    qint64 _maxBytes;
    int _keptFiles;
    QFile _file;
    qint64 _size = 0;
};
