/*
 * Writes a growing count to the file named in the environment, on a timer.
 */
#include "heartbeat.h"

#include <QFile>

Heartbeat::Heartbeat(std::chrono::milliseconds period, QObject *parent)
    : QObject(parent)
    , _file(qEnvironmentVariable(kFileVariable)) {
    if (_file.isEmpty()) {
        return;
    }
    connect(&_timer, &QTimer::timeout, this, &Heartbeat::beat);
    _timer.start(period);
    // The first count is written at once, not one period later.
    beat();
}

void Heartbeat::beat() {
    QFile file(_file);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::number(++_beats));
    }
}
