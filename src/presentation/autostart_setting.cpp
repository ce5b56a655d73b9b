/*
 * Passes the switch's changes on to the autostart entry it owns, logs the outcome and signals. No
 * copy of the flag is kept, so a view bound to it asks the entry again.
 */
#include "autostart_setting.h"

#include "core/app_debug.h"

AutostartSetting::AutostartSetting(std::unique_ptr<AutostartEntry> entry, QObject *parent)
    : QObject(parent)
    , _entry(std::move(entry)) {}

void AutostartSetting::setEnabled(bool enabled) {
    if (!_entry->setEnabled(enabled)) {
        AppDebug::log(QStringLiteral("❌ the autostart entry could not be %1")
                          .arg(enabled ? QStringLiteral("written") : QStringLiteral("removed")));
    } else {
        AppDebug::log(QStringLiteral("autostart · %1").arg(enabled ? QStringLiteral("on") : QStringLiteral("off")));
    }
    // Also after a failure: the switch shows what the entry really is.
    emit enabledChanged();
}
