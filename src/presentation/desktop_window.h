#pragma once

class QWindow;

// Opens `window` where and as large as it was left (or 600 x 720 centred the first time),
// never smaller than 420 x 420, shows and focuses it, and from then on saves its bounds 350 ms
// after the user's last move or resize and once more when it is about to close.
void initDesktopWindowBounds(QWindow *window);

// Shows `window` again if it was hidden or minimised and asks for it to come to the front (the
// window manager may only flash it in the task bar).
void bringToFront(QWindow *window);
