#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The height of a draggable sheet as a share of the window height, kept between the sheet's
// smallest and largest size; every size is first clamped to 0.2..0.98.
class SheetExtent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal initialSize READ initialSize WRITE setInitialSize NOTIFY boundsChanged)
    Q_PROPERTY(qreal minimumSize READ minimumSize WRITE setMinimumSize NOTIFY boundsChanged)
    Q_PROPERTY(qreal maximumSize READ maximumSize WRITE setMaximumSize NOTIFY boundsChanged)
    Q_PROPERTY(qreal size READ size NOTIFY sizeChanged)

public:
    static constexpr qreal kSmallest = 0.2;
    static constexpr qreal kLargest = 0.98;

    explicit SheetExtent(QObject *parent = nullptr);

    qreal initialSize() const { return _initial; }
    void setInitialSize(qreal size);
    qreal minimumSize() const { return _minimum; }
    void setMinimumSize(qreal size);
    qreal maximumSize() const { return _maximum; }
    void setMaximumSize(qreal size);
    qreal size() const { return _size; }

    // Grows the sheet by `pixels` (negative shrinks) of a window `windowHeight` high.
    Q_INVOKABLE void dragBy(qreal pixels, qreal windowHeight);

signals:
    void boundsChanged();
    void sizeChanged();

private:
    void setSize(qreal size);

    qreal _initial = 0.5;
    qreal _minimum = 0.25;
    qreal _maximum = 1.0;
    qreal _size;
    bool _dragged = false;
};
