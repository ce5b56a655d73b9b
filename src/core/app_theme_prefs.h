#pragma once

#include <QObject>
#include <QString>

// A QObject only so that views can name the values.
class ThemeModes : public QObject {
    Q_OBJECT
public:
    // The appearance the user asked for, in the order the appearance entry cycles through.
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)
};
using ThemeMode = ThemeModes::ThemeMode;

// "light" and "dark" exactly; every other text (also a missing one) means system.
ThemeMode themeModeFromText(const QString &text);
QString themeModeText(ThemeMode mode);
// System -> light -> dark -> system.
ThemeMode nextThemeMode(ThemeMode mode);

// The saved appearance (`app_theme_mode`); system when none can be read.
ThemeMode loadSavedThemeMode();
void persistThemeMode(ThemeMode mode);
