#pragma once

#include <QList>

#include <chrono>
#include <functional>

// When the supervisor starts the app again after an abnormal exit: soon, unless it has already
// been restarted `burst` times within `window`; then only after `backOff`, so that an app that
// cannot start does not spin. It never gives up.
class RestartPolicy {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kDelay{500};
    static constexpr int kBurst = 5;
    static constexpr Duration kWindow{60'000};
    static constexpr Duration kBackOff{60'000};

    explicit RestartPolicy(Clock clock = &std::chrono::steady_clock::now);

    // The wait before the restart that follows an abnormal exit now; counts that restart.
    Duration nextRestartDelay();

private:
    Clock _clock;
    QList<std::chrono::steady_clock::time_point> _restarts; // when each counted restart is due
};
