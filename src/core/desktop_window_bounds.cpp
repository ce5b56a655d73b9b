/*
 * Turns the window bounds saved by the last run into a size and position to open with, and stores
 * new ones. Reading lets each of the four values fail alone, so one damaged entry does not cost
 * the other three. The placement then drops values out of range, fills in defaults and checks the
 * result against the screens it is given.
 */
#include "desktop_window_bounds.h"

#include "preference_store.h"

#include <QtMath>

#include <algorithm>

namespace {

const QString kWidthKey = QStringLiteral("desktop_window_width");
const QString kHeightKey = QStringLiteral("desktop_window_height");
const QString kXKey = QStringLiteral("desktop_window_x");
const QString kYKey = QStringLiteral("desktop_window_y");

std::optional<double> readNumber(const QString &key) {
    try {
        return PreferenceStore::readDouble(key);
    } catch (const PreferenceTypeError &) {
        return std::nullopt;
    }
}

// Nothing for NaN and the infinities too (they fail both comparisons): no rounding to pixels may see
// them.
std::optional<double> withinReach(std::optional<double> value) {
    // Both ends count: 16384 passes, 16385 does not. Negative values must pass, as a screen left
    // of or above the primary one has negative coordinates.
    const double reach = kDesktopWindowMaximumExtent;
    return value && *value >= -reach && *value <= reach ? value : std::nullopt;
}

bool liesOnSomeScreen(const QRect &frame, const QList<QRect> &screens) {
    // Any overlap is enough, even a single pixel.
    return screens.isEmpty() || std::any_of(screens.begin(), screens.end(),
                                            [&](const QRect &area) { return area.intersects(frame); });
}

} // namespace

DesktopWindowPlacement desktopWindowPlacement(const SavedWindowBounds &saved,
                                              const QList<QRect> &availableScreens) {
    const std::optional<double> width = withinReach(saved.width);
    const std::optional<double> height = withinReach(saved.height);
    const std::optional<double> x = withinReach(saved.x);
    const std::optional<double> y = withinReach(saved.y);
    DesktopWindowPlacement placement;
    // A saved width of 300 becomes 420, and a missing one 600.
    placement.size = QSize(qRound(std::max(width.value_or(kDesktopWindowDefaultSize.width()),
                                           double(kDesktopWindowMinimumSize.width()))),
                           qRound(std::max(height.value_or(kDesktopWindowDefaultSize.height()),
                                           double(kDesktopWindowMinimumSize.height()))));
    if (x && y) {
        const QPoint position(qRound(*x), qRound(*y));
        // The size must be final here, because it decides the overlap. With one 1920x1080 screen
        // at 0,0, a window at 1920,0 misses it and is centred, while one at 1900,0 overlaps by 20
        // columns and keeps its place.
        if (liesOnSomeScreen(QRect(position, placement.size), availableScreens)) {
            placement.position = position;
        }
    }
    return placement;
}

SavedWindowBounds readSavedWindowBounds() {
    return SavedWindowBounds{readNumber(kWidthKey), readNumber(kHeightKey), readNumber(kXKey),
                             readNumber(kYKey)};
}

void persistWindowBounds(const QRect &bounds) {
    PreferenceStore::writeDouble(kWidthKey, bounds.width());
    PreferenceStore::writeDouble(kHeightKey, bounds.height());
    PreferenceStore::writeDouble(kXKey, bounds.x());
    PreferenceStore::writeDouble(kYKey, bounds.y());
}
