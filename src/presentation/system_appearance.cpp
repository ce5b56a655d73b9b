/*
 * Reads the Windows app mode where there is one, and otherwise judges by the palette.
 */
#include "system_appearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

bool systemPrefersDark() {
#ifdef Q_OS_WIN
    // Qt 6.4 does not follow the Windows app mode by itself.
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant lightApps = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // Without this value the palette below decides.
    if (lightApps.isValid()) {
        return lightApps.toInt() == 0;
    }
#endif
    const QPalette palette = QGuiApplication::palette();
    // Window lightness 40 under text lightness 220 means dark; equal values mean light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}
