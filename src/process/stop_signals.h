#pragma once

#include <functional>

class QObject;

// A stop asked of the process from outside (SIGTERM: a shutdown, a service manager, the
// supervisor; SIGINT: Ctrl+C) as a call of `action` with the signal, on the event loop of
// `context`'s thread, for the rest of the run. Once per process.
// Windows sends a program with windows no such signals: its stops (WM_CLOSE, the end of the
// session) reach Qt as a close of the window or as QCoreApplication::aboutToQuit, so there this
// does nothing.
void onStopSignals(QObject *context, std::function<void(int signal)> action);
