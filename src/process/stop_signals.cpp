#include "stop_signals.h"

#include "core/app_debug.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

// A signal handler may only write: the byte wakes the event loop, which does the rest.
int gSignalPipe[2] = {-1, -1};

void onStopSignal(int signal) {
    const int savedErrno = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void onStopSignals(QObject *context, std::function<void(int signal)> action) {
    // Not inherited by children (the supervisor's app); a burst of signals never blocks the handler.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0 ||
        ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK) != 0) {
        qCWarning(lcOrvanta, "stop signals cannot be watched");
        return;
    }
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action = std::move(action)] {
        char byte = 0;
        if (::read(gSignalPipe[0], &byte, 1) == 1) {
            action(byte);
        }
    });
    struct sigaction handler = {};
    handler.sa_handler = &onStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &handler, nullptr);
    ::sigaction(SIGINT, &handler, nullptr);
}

#else

void onStopSignals(QObject *, std::function<void(int)>) {}

#endif
