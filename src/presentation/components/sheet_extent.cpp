/*
 * Holds a sheet's size: it follows the initial size until the first drag, after which changed
 * bounds only pull it back inside.
 */
#include "sheet_extent.h"

#include <algorithm>

namespace {
qreal clampFraction(qreal size) {
    return std::clamp(size, SheetExtent::kSmallest, SheetExtent::kLargest);
}
} // namespace

SheetExtent::SheetExtent(QObject *parent)
    : QObject(parent)
    , _maximum(kLargest)
    , _size(_initial) {}

void SheetExtent::setInitialSize(qreal size) {
    _initial = clampFraction(size);
    emit boundsChanged();
    setSize(_dragged ? _size : _initial);
}

void SheetExtent::setMinimumSize(qreal size) {
    _minimum = clampFraction(size);
    emit boundsChanged();
    setSize(_dragged ? _size : _initial);
}

void SheetExtent::setMaximumSize(qreal size) {
    _maximum = clampFraction(size);
    emit boundsChanged();
    setSize(_dragged ? _size : _initial);
}

void SheetExtent::dragBy(qreal pixels, qreal windowHeight) {
    if (windowHeight <= 0) {
        return;
    }
    _dragged = true;
    // 60 pixels of a 600-pixel window add 0.1, so 0.5 becomes 0.6.
    setSize(_size + pixels / windowHeight);
}

void SheetExtent::setSize(qreal size) {
    // std::clamp needs its low end no higher than its high end; a minimum above the maximum gives
    // way to it.
    const qreal bounded = std::clamp(size, std::min(_minimum, _maximum), _maximum);
    if (!qFuzzyCompare(bounded, _size)) {
        _size = bounded;
        emit sizeChanged();
    }
}
