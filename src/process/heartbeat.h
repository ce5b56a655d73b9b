#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// The supervised app's sign of life. Every `period` it rewrites the file the supervisor names in
// the environment variable kFileVariable with a new count. It beats from the main thread, so a
// main thread stuck in a call (a deadlock inside a library) stops it, and the supervisor can tell
// a hung app from a busy one. Without the variable (not supervised) it does nothing.
class Heartbeat : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kFileVariable = "ORVANTA_HEARTBEAT_FILE";
    static constexpr std::chrono::milliseconds kPeriod{5000};

    explicit Heartbeat(std::chrono::milliseconds period = kPeriod, QObject *parent = nullptr);

private:
    void beat();

    QString _file;
    QTimer _timer;
    quint64 _beats = 0;
};
