#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <optional>

inline constexpr QSize kDesktopWindowMinimumSize{420, 420};
inline constexpr QSize kDesktopWindowDefaultSize{600, 720};
// The largest size and the farthest corner a saved value may give; beyond, it is damage. Qt Quick
// cannot draw a window wider than a texture (16384 px on most graphics chips), and no desktop of
// today reaches farther.
inline constexpr int kDesktopWindowMaximumExtent = 16384;
inline constexpr std::chrono::milliseconds kDesktopWindowPersistDelay{350};

// The window bounds saved by the last run, in logical pixels; each value may be missing, or be
// damaged (not a number, infinite, huge).
struct SavedWindowBounds {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x;
    std::optional<double> y;
};

// Where and how large the window opens.
struct DesktopWindowPlacement {
    QSize size;
    // The top-left corner of the frame; nothing means "centred on the primary screen".
    std::optional<QPoint> position;
};

// Saved size or the default, raised to the minimum; the saved position when both coordinates
// are saved, unless the window would then lie entirely outside every available screen area
// (a monitor was unplugged), in which case it is centred. An empty screen list checks nothing.
// A value that is not a number or lies beyond kDesktopWindowMaximumExtent counts as missing.
DesktopWindowPlacement desktopWindowPlacement(const SavedWindowBounds &saved,
                                              const QList<QRect> &availableScreens);

// Reads the four keys; a value that cannot be read counts as missing.
SavedWindowBounds readSavedWindowBounds();
// Writes width, height, x and y, in that order.
void persistWindowBounds(const QRect &bounds);
