#pragma once

#include "dev_state.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace devserver {

// Owns the state and its file. Changes are written shortly after they happen (a burst of
// syncs makes one write), atomically, so a crash never leaves half a file behind.
class StateStore : public QObject {
    Q_OBJECT
public:
    explicit StateStore(QString filePath, QObject *parent = nullptr);
    ~StateStore() override;

    // Reads the file. False (with a reason) when it is missing or cannot be read.
    bool load(QString *error);
    void replace(DevState state);

    DevState &state() { return _state; }
    const QString &filePath() const { return _filePath; }

    // Schedules a write.
    void changed();
    // Writes now when something changed since the last write.
    bool flush();

private:
    QString _filePath;
    DevState _state;
    bool _dirty = false;
    QTimer _saveTimer;
};

} // namespace devserver
