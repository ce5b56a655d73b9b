#include "desktop_window.h"

#include "core/desktop_window_bounds.h"
#include "core/task_timeout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

// Saves the bounds after the user's moves and resizes have settled, and on close or quit. The
// moves and resizes of placing and showing the window come before it is first exposed and are not
// the user's: a first run that only opens the window stays centred on the next.
class DesktopWindowPrefsListener : public QObject {
public:
    explicit DesktopWindowPrefsListener(QWindow *window)
        : QObject(window)
        , _window(window) {
        _persistTimer.setSingleShot(true);
        _persistTimer.setInterval(kDesktopWindowPersistDelay);
        connect(&_persistTimer, &QTimer::timeout, this, &DesktopWindowPrefsListener::persistBounds);
        window->installEventFilter(this);
        // A quit without a close: the end of a Windows session, after which the process is ended.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &DesktopWindowPrefsListener::saveNow);
        if (window->isExposed()) {
            _placedBounds = bounds();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _window) {
            switch (event->type()) {
            case QEvent::Expose:
                if (!_placedBounds && _window->isExposed()) {
                    _placedBounds = bounds();
                }
                break;
            case QEvent::Resize:
            case QEvent::Move:
                if (_placedBounds && bounds() != *_placedBounds) {
                    _persistTimer.start();
                }
                break;
            case QEvent::Close:
                saveNow();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The frame's top-left corner and the size of the window's content: what is restored.
    QRect bounds() const { return QRect(_window->framePosition(), _window->size()); }

    void persistBounds() {
        _placedBounds = bounds();
        persistWindowBounds(*_placedBounds);
    }

    void saveNow() {
        _persistTimer.stop();
        persistBounds();
    }

    QWindow *_window;
    QTimer _persistTimer;
    // Where the window is as last placed or saved; none until it is first exposed.
    std::optional<QRect> _placedBounds;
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
    new DesktopWindowPrefsListener(window);
    window->show();
    window->requestActivate();
}

void bringToFront(QWindow *window) {
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

QCoro::Task<void> nextFrameShown(std::chrono::milliseconds limit) {
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        if (quickWindow && quickWindow->isVisible()) {
            co_await waitForSignal(quickWindow, &QQuickWindow::frameSwapped, limit);
            co_return;
        }
    }
}
