#pragma once

#include "crypto.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace devserver {

struct Company {
    qint64 id = 0;
    QString name;
};

struct Location {
    qint64 id = 0;
    qint64 companyId = 0;
    QString name;
    QString timezone;
    bool isActive = true;
    bool restrictManage = false;
    QDateTime accessEndsAt;
    // The playlist the venue plays; none means autoplay.
    std::optional<qint64> selectedPlaylistId;
    QSet<qint64> favoriteTrackIds;
    // What the player last reported (sync), as the controller reads it; empty until then.
    QJsonObject remoteState;
    QJsonObject lastSync;
    QJsonObject lastHeartbeat;
};

struct User {
    qint64 id = 0;
    qint64 locationId = 0;
    QString login;
    // "player" or "controller": the role this login is granted at sign-in.
    QString role;
    PasswordHash password;
};

// A bearer token is kept only as its SHA-256, as the server must be able to check it but
// never show it again.
struct AccessToken {
    QByteArray hash;
    qint64 userId = 0;
    QDateTime createdAt;
};

struct Track {
    qint64 id = 0;
    QString title;
    QString author;
    int durationSeconds = 0;
    QString mood;
    QString moodLabel;
    QString genre;
    QString genreLabel;
    QString language;
    QString text;
    QString generationPrompt;
    QString licenseUrl;
    // File names inside the audio and cover folders; empty when there is none.
    QString audioFile;
    QString coverFile;
    // False while the service has no playable audio for the track yet.
    bool isReady = true;
};

struct PlaylistEntry {
    qint64 trackId = 0;
    bool isDisabled = false;
};

struct Playlist {
    qint64 id = 0;
    qint64 locationId = 0;
    QString name;
    QString description;
    // An uploaded or seeded cover in the cover folder; empty when there is none.
    QString coverFile;
    bool useInAutoPlayback = false;
    std::optional<qint64> sortIndex;
    // Daily playback window in the venue's time zone ("HH:mm"); both empty when none.
    QString scheduledStart;
    QString scheduledEnd;
    QList<PlaylistEntry> entries;

    bool hasTrack(qint64 trackId) const;
    qsizetype entryIndex(qint64 trackId) const;
};

struct RemoteCommand {
    qint64 id = 0;
    qint64 locationId = 0;
    QString type;
    QJsonObject payload;
    QDateTime createdAt;
};

struct PlayRecord {
    qint64 trackId = 0;
    QDateTime startedAt;
};

// The service's whole state. Plain data; ApiService holds the rules.
struct DevState {
    Company company;
    QList<Location> locations;
    QList<User> users;
    QList<AccessToken> tokens;
    QList<Track> tracks;
    QList<Playlist> playlists;
    QList<RemoteCommand> commands;
    QHash<qint64, QList<PlayRecord>> playHistory;
    QList<QJsonObject> feedback;
    qint64 nextPlaylistId = 1;
    qint64 nextCommandId = 1;
    // Realtime application credentials and the key that signs audio URLs, made once per data
    // folder; never built into the program.
    QString realtimeAppId;
    QString realtimeKey;
    QByteArray realtimeSecret;
    QByteArray storageSecret;

    Location *location(qint64 id);
    User *user(qint64 id);
    User *userByLogin(const QString &login);
    Track *track(qint64 id);
    Playlist *playlist(qint64 id);

    QJsonObject toJson() const;
    static DevState fromJson(const QJsonObject &json);
};

} // namespace devserver
