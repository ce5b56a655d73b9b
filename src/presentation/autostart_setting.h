#pragma once

#include "data/autostart_entry.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The "Start with the computer" switch of both drawers: reads and writes the platform's
// autostart entry, which is the truth (an entry edited or removed by hand shows as it is).
class AutostartSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the app")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit AutostartSetting(std::unique_ptr<AutostartEntry> entry, QObject *parent = nullptr);

    bool enabled() const { return _entry->isEnabled(); }
    void setEnabled(bool enabled);

signals:
    void enabledChanged();

private:
    std::unique_ptr<AutostartEntry> _entry;
};
