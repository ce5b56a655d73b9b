#pragma once

#include <QSet>

#include <deque>

// The ids of remote commands the player has taken on. A command can reach the player twice
// (over the channel while the queue is drained, or from the queue before the acknowledgement
// of its channel delivery has reached the server): it is applied once. An id is claimed when
// its application starts; when it succeeds the id is remembered as applied (the most recent
// kCapacity of them), when it fails it is forgotten so that the next drain applies it again.
class RemoteCommandRecord {
public:
    static constexpr int kCapacity = 500;

    enum class State { Unknown, InFlight, Applied };

    State state(qint64 id) const;
    // Marks an unknown id as in flight.
    void claim(qint64 id);
    void settle(qint64 id, bool applied);

private:
    QSet<qint64> _inFlight;
    QSet<qint64> _applied;
    // The applied ids, oldest first.
    std::deque<qint64> _order;
};
