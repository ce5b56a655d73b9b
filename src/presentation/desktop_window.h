#pragma once

#include <chrono>

#include <qcoro/qcorotask.h>

class QWindow;

// Opens `window` where and as large as it was left (or 600 x 720 centred the first time),
// never smaller than 420 x 420, shows and focuses it, and from then on saves its bounds 350 ms
// after the user's last move or resize and once more when it closes or the app quits.
void initDesktopWindowBounds(QWindow *window);

// Shows `window` again if it was hidden or minimised and asks for it to come to the front (the
// window manager may only flash it in the task bar).
void bringToFront(QWindow *window);

// Waits until the app's shown Qt Quick window has put its next frame on screen, or `limit` has
// passed (a minimised window draws nothing); returns at once when no such window is shown.
QCoro::Task<void> nextFrameShown(std::chrono::milliseconds limit);
