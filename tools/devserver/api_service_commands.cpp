// Remote commands from a controller to the venue's player: queued, fetched, acknowledged, expired.

#include "api_service.h"

#include "api_service_helpers.h"
#include "state_store.h"

namespace devserver {

using detail::playable;

namespace {

// Checks a controller's command, queues it in the shared state and pushes it to the venue's
// realtime channel, then lets the player fetch and acknowledge it. The queue holds the commands of
// all venues together, so each filter here compares locationId. Posting and fetching drop stale
// commands first. Otherwise a command stays queued until it is acknowledged, so a player that
// missed the push still finds it by polling.
const QStringList kCommandTypes{"set_playlist", "set_volume", "pause",         "resume",
                                "stop",         "skip_next",  "skip_previous", "play_track"};

// Shared by the POST reply, the push and the polled list, so the player can recognize by its id a
// command that reached it both ways.
QJsonObject commandJson(const RemoteCommand &command) {
    return QJsonObject{{"id", command.id},
                       {"type", command.type},
                       {"payload", command.payload},
                       {"created_at", command.createdAt.toString(Qt::ISODateWithMs)}};
}

} // namespace

// ---- remote commands ---------------------------------------------------------------------------

void ApiService::expireCommands(qint64 locationId) {
    // With a TTL of 300 seconds, at 12:05:00 the limit is 12:00:00: a command from 11:59:59 goes,
    // one from exactly 12:00:00 stays.
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addSecs(-_config.playerCommandTtlSeconds);
    if (_store.state().commands.removeIf(
            [&](const RemoteCommand &c) { return c.locationId == locationId && c.createdAt < oldest; }) > 0) {
        // Polling runs this each time, so the store is told of a change only when a command was
        // really dropped.
        _store.changed();
    }
}

Reply ApiService::postCommand(const Request &request, Caller &caller) {
    const QJsonObject input = request.input();
    Validator v(input);
    const auto type = v.string("type", true);
    const auto payload = v.object("payload", false);
    if (type && !kCommandTypes.contains(*type)) {
        v.invalid("type");
    }
    // Has to return before the code below dereferences `type`, which is empty when the field was
    // missing.
    if (v.failed()) {
        return v.reply();
    }
    // The payload's keys are checked as "payload.{key}", as Laravel names nested fields.
    const QJsonObject payloadObject = payload.value_or(QJsonObject());
    // For example {"volume": 0.5} becomes {"payload.volume": 0.5}. This copy serves the checks
    // alone; the queued command keeps the payload with its own keys.
    QJsonObject nested;
    for (auto it = payloadObject.begin(); it != payloadObject.end(); ++it) {
        nested.insert(QStringLiteral("payload.") + it.key(), it.value());
    }
    Validator p(nested);
    if (*type == QLatin1String("set_volume")) {
        p.number("payload.volume", true, 0, 1);
    } else if (*type == QLatin1String("set_playlist")) {
        // A set_playlist without an id passes. An id that is given must belong to the caller's
        // venue.
        const auto id = p.integer("payload.playlist_id", false);
        if (id && !venuePlaylist(caller.location, *id)) {
            p.invalid("payload.playlist_id");
        }
    } else if (*type == QLatin1String("play_track")) {
        const auto trackId = p.integer("payload.track_id", true);
        const Track *track = trackId ? _store.state().track(*trackId) : nullptr;
        // A missing id is already reported by the required check, so this adds an error just for
        // an id that is unknown or cannot be played yet.
        if (trackId && (!track || !playable(*track))) {
            p.invalid("payload.track_id");
        }
        const auto resumeId = p.integer("payload.resume_playlist_id", false);
        if (resumeId && !venuePlaylist(caller.location, *resumeId)) {
            p.invalid("payload.resume_playlist_id");
        }
    }
    if (p.failed()) {
        return p.reply();
    }
    DevState &state = _store.state();
    expireCommands(caller.location.id);
    const RemoteCommand command{state.nextCommandId++, caller.location.id, *type, payloadObject,
                                QDateTime::currentDateTimeUtc()};
    state.commands.append(command);
    _store.changed();
    const QJsonObject json = commandJson(command);
    _broadcaster.publish(QStringLiteral("private-locations.%1.player-commands").arg(caller.location.id),
                         QStringLiteral("RemotePlayerCommand"), json);
    return Reply::json(QJsonObject{{"command", json}}, 201);
}

Reply ApiService::pendingCommands(Caller &caller) {
    // Fetching removes no live command: the next poll returns the same ones until ackCommands
    // takes them out.
    expireCommands(caller.location.id);
    QJsonArray commands;
    for (const RemoteCommand &command : _store.state().commands) {
        if (command.locationId == caller.location.id) {
            commands.append(commandJson(command));
        }
    }
    return Reply::json(QJsonObject{{"commands", commands}});
}

Reply ApiService::ackCommands(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto ids = v.array("ids", true);
    // A set, so an id repeated in one request matches once. If 5 is queued and 9 is not, [5, 5, 9]
    // acknowledges 1 command.
    QSet<qint64> acked;
    for (const QJsonValue &id : ids.value_or(QJsonArray())) {
        if (const auto number = integerValue(id)) {
            acked.insert(*number);
        } else {
            v.fail("ids", QStringLiteral("The ids field must contain integers only."));
            break;
        }
    }
    if (v.failed()) {
        return v.reply();
    }
    // Ids that are gone already (acknowledged twice, or expired) are fine.
    const auto removed = _store.state().commands.removeIf(
        [&](const RemoteCommand &c) { return c.locationId == caller.location.id && acked.contains(c.id); });
    // Counts the commands taken from the queue, not the ids sent, so a repeated acknowledgement
    // adds 0.
    _acknowledgedCommands += removed;
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"acknowledged", int(removed)}});
}

} // namespace devserver
