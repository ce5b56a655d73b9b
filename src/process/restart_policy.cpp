#include "restart_policy.h"

RestartPolicy::RestartPolicy(Clock clock)
    : _clock(std::move(clock)) {}

RestartPolicy::Duration RestartPolicy::nextRestartDelay() {
    const auto now = _clock();
    _restarts.removeIf([&](auto restart) { return restart + kWindow <= now + kDelay; });
    // With the back-off as long as the window, no window ever holds more than `kBurst` restarts.
    const Duration delay = _restarts.size() >= kBurst ? kBackOff : kDelay;
    _restarts.append(now + delay);
    return delay;
}
