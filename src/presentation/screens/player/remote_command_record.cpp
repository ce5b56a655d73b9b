/*
 * Moves an id from in flight to applied or forgotten, with a queue recording the order in which
 * ids succeeded.
 */
#include "remote_command_record.h"

RemoteCommandRecord::State RemoteCommandRecord::state(qint64 id) const {
    if (_applied.contains(id)) {
        return State::Applied;
    }
    return _inFlight.contains(id) ? State::InFlight : State::Unknown;
}

void RemoteCommandRecord::claim(qint64 id) {
    _inFlight.insert(id);
}

void RemoteCommandRecord::settle(qint64 id, bool applied) {
    if (!_inFlight.remove(id) || !applied) {
        return;
    }
    _applied.insert(id);
    _order.push_back(id);
    // At 501 entries the oldest goes, and state() stops reporting it as Applied.
    while (_order.size() > kCapacity) {
        _applied.remove(_order.front());
        _order.pop_front();
    }
}
