#include "desktop_window.h"

#include "core/desktop_window_bounds.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Saves the bounds after moves and resizes have settled, and on close.
class DesktopWindowPrefsListener : public QObject {
public:
    explicit DesktopWindowPrefsListener(QWindow *window)
        : QObject(window)
        , _window(window) {
        _persistTimer.setSingleShot(true);
        _persistTimer.setInterval(kDesktopWindowPersistDelay);
        connect(&_persistTimer, &QTimer::timeout, this, &DesktopWindowPrefsListener::persistBounds);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _window) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Move:
                schedulePersist();
                break;
            case QEvent::Close:
                _persistTimer.stop();
                persistBounds();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void schedulePersist() { _persistTimer.start(); }

    // The frame's top-left corner and the size of the window's content: what is restored.
    void persistBounds() { persistWindowBounds(QRect(_window->framePosition(), _window->size())); }

    QWindow *_window;
    QTimer _persistTimer;
};

QList<QRect> availableScreenAreas() {
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace

void initDesktopWindowBounds(QWindow *window) {
    const DesktopWindowPlacement placement =
        desktopWindowPlacement(readSavedWindowBounds(), availableScreenAreas());
    window->resize(placement.size);
    if (placement.position) {
        window->setFramePosition(*placement.position);
    } else if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        QRect centred(QPoint(), placement.size);
        centred.moveCenter(primary->availableGeometry().center());
        window->setPosition(centred.topLeft());
    }
    window->setMinimumSize(kDesktopWindowMinimumSize);
    window->show();
    window->requestActivate();
    new DesktopWindowPrefsListener(window);
}
