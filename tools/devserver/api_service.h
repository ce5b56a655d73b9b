#pragma once

#include "broadcaster.h"
#include "http_router.h"

#include <QDateTime>

namespace devserver {

class AudioStorage;
class StateStore;
struct Location;
struct Playlist;
struct PlaylistEntry;
struct Track;
struct User;

// The numbers the service hands its clients in the init payload's `config`.
struct ServiceConfig {
    int heartbeatIntervalSeconds = 30;
    int playerStatePushIntervalSeconds = 3;
    int playerOnlineGreenSeconds = 30;
    int playerOnlineYellowSeconds = 60;
    int signedUrlTtlMinutes = 60;
    int sameTrackCooldownMinutes = 20;
    int playerSyncPollSeconds = 3;
    int controllerStatePollSeconds = 5;
    int playerCommandTtlSeconds = 300;

    QJsonObject toJson() const;
};

// Where clients find the realtime server. An empty host means "the host the client used to
// reach the API".
struct RealtimeEndpoint {
    QString host;
    quint16 port = 0;
    QString scheme = QStringLiteral("http");
};

// The HTTP JSON API under /api: sign-in with bearer tokens, the venue's init payload, the
// player's track choice and reports, remote commands, the controller's playlist management and
// the realtime channel authorization. Errors have Laravel's shape.
class ApiService {
public:
    ApiService(StateStore &store, AudioStorage &storage, Broadcaster &broadcaster, ServiceConfig &config,
               PusherApp realtimeApp, RealtimeEndpoint realtime);

    Reply handle(const Request &request) const { return _router.dispatch(request); }

    // Picks the next track for the venue from its current source's ready and enabled tracks,
    // avoiding `excluded` and the last track played, and preferring tracks not played within
    // the cooldown. None when the source has no playable track.
    const Track *chooseNextTrack(const Location &location, std::optional<qint64> excluded,
                                 const QDateTime &now) const;
    // The tracks that autoplay draws from: the auto playlists whose playback window is open
    // (all auto playlists when no window is open), enabled entries only, without repeats.
    QList<qint64> autoplayTrackIds(const Location &location, const QDateTime &now) const;

    static bool windowOpen(const Playlist &playlist, const QDateTime &now, const QString &timezone);

    // Remote commands the player acknowledged since the service started (a second acknowledgement of
    // one command does not count): a long test compares it with the commands it sent.
    qint64 acknowledgedCommands() const { return _acknowledgedCommands; }

private:
    struct Caller {
        User &user;
        Location &location;
    };
    // Who may call a route: any login of the venue; only its player or only a controller; a
    // controller of a venue whose playlists are not restricted (Manager).
    enum class Access { Venue, Player, Controller, Manager };
    using Action = std::function<Reply(const Request &, Caller &, const QList<qint64> &)>;

    void open(const QByteArray &method, const QString &path, std::function<Reply(const Request &)> action);
    void guarded(const QByteArray &method, const QString &path, Access access, Action action);
    void addRoutes();

    Reply login(const Request &request);
    Reply logout(const Request &request);
    Reply catalogue(const Request &request) const;
    Reply feedback(const Request &request);
    Reply init(const Request &request, Caller &caller) const;
    Reply selectPlaylist(const Request &request, Caller &caller);
    Reply nextTrack(const Request &request, Caller &caller) const;
    Reply trackPlayback(const Request &request, qint64 trackId) const;
    Reply playStarted(const Request &request, Caller &caller);
    Reply heartbeat(const Request &request, Caller &caller);
    Reply sync(const Request &request, Caller &caller);
    Reply postCommand(const Request &request, Caller &caller);
    Reply pendingCommands(Caller &caller);
    Reply ackCommands(const Request &request, Caller &caller);
    Reply remoteState(Caller &caller) const;
    Reply playlistTracks(const Request &request, Caller &caller, qint64 playlistId) const;
    Reply autoplayTracks(Caller &caller) const;
    Reply reorder(const Request &request, Caller &caller);
    Reply setEntryDisabled(const Request &request, Caller &caller, bool disabled);
    Reply favorite(const Request &request, Caller &caller);
    Reply attach(const Request &request, Caller &caller);
    Reply detach(const Request &request, Caller &caller);
    Reply search(const Request &request, Caller &caller) const;
    Reply savePlaylist(const Request &request, Caller &caller, std::optional<qint64> playlistId);
    Reply deletePlaylist(Caller &caller, qint64 playlistId);
    Reply locationUsers(Caller &caller) const;
    Reply changePassword(const Request &request, User &user);
    Reply authorizeChannel(const Request &request, Caller &caller) const;

    Playlist *venuePlaylist(const Location &location, qint64 playlistId) const;
    void expireCommands(qint64 locationId);

    QJsonObject trackRow(const Track &track, const Location &location, bool disabled) const;
    QJsonObject playlistJson(const Playlist &playlist, const Location &location, const QString &origin) const;
    QJsonObject autoplayJson(const Location &location) const;
    QJsonObject trackPayload(const Track &track, const QString &origin) const;
    QJsonObject realtimeJson(const Request &request) const;

    StateStore &_store;
    AudioStorage &_storage;
    Broadcaster &_broadcaster;
    ServiceConfig &_config;
    PusherApp _realtimeApp;
    RealtimeEndpoint _realtime;
    Router _router;
    qint64 _acknowledgedCommands = 0;
};

} // namespace devserver
