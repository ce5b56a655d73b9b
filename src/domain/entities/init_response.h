#pragma once

#include "playlist_payload.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The realtime part of the init payload; an empty key means no realtime.
struct RealtimeConfig {
    QString key;
    QString host;
    int port = 443;
    QString scheme = QStringLiteral("https");
    QString authPath = QStringLiteral("broadcasting/auth");

    static RealtimeConfig fromJson(const QJsonObject &json);

    bool operator==(const RealtimeConfig &) const = default;
};

// One login of the venue (`current_user` of the init payload, an element of `users`).
struct CurrentUserPayload {
    qint64 id = 0;
    QString login;

    static CurrentUserPayload fromJson(const QJsonObject &json);

    bool operator==(const CurrentUserPayload &) const = default;
};
using LocationUserAccount = CurrentUserPayload;

struct CompanyPayload {
    qint64 id = 0;
    QString name;

    static CompanyPayload fromJson(const QJsonObject &json);

    bool operator==(const CompanyPayload &) const = default;
};

// The venue.
struct LocationPayload {
    qint64 id = 0;
    QString name;
    bool restrictManage = false;
    std::optional<QDateTime> accessEndsAt;
    QString timezone;
    bool isActive = false;
    CompanyPayload company;

    static LocationPayload fromJson(const QJsonObject &json);

    bool operator==(const LocationPayload &) const = default;
};

struct AppConfigPayload {
    qint64 heartbeatIntervalSeconds = 30;
    qint64 playerStatePushIntervalSeconds = 3;
    qint64 playerOnlineGreenSeconds = 30;
    qint64 playerOnlineYellowSeconds = 60;
    std::optional<qint64> signedUrlTtlMinutes;
    std::optional<qint64> sameTrackCooldownMinutes;
    std::optional<qint64> playerSyncPollSeconds;
    std::optional<qint64> controllerStatePollSeconds;
    std::optional<qint64> playerCommandTtlSeconds;

    static AppConfigPayload fromJson(const QJsonObject &json);

    bool operator==(const AppConfigPayload &) const = default;
};

// A timer period the server sets, in seconds: 0 or below keeps the default, and one longer than
// a timer can run is cut to the longest it can.
std::chrono::seconds serverPeriodOr(qint64 seconds, std::chrono::seconds fallback);

// An entry of the playlist chooser.
struct PlaylistOption {
    // The entry stands for automatic selection rather than one playlist.
    bool isAuto = false;
    std::optional<qint64> id;
    QString name;
    bool selected = false;
    std::optional<qint64> sortIndex;

    static PlaylistOption fromJson(const QJsonObject &json);

    bool operator==(const PlaylistOption &) const = default;
};

// The answer of GET /app/init.
struct InitResponse {
    QString appRole = QStringLiteral("player");
    std::optional<CurrentUserPayload> currentUser;
    LocationPayload location;
    AppConfigPayload config;
    std::optional<PlaylistPayload> playlist;
    std::optional<QString> playbackMode;
    QList<PlaylistOption> playlists;
    std::optional<RealtimeConfig> realtime;

    static InitResponse fromJson(const QJsonObject &json);

    bool operator==(const InitResponse &) const = default;
};

// The entries of the player's playlist drawer: the server's `playlists` as ordered; when that
// list is empty, one selected entry for the payload's playlist (an auto entry for the automatic
// one or one without an id); otherwise, and without a payload, none.
QList<PlaylistOption> drawerPlaylistsForInit(const std::optional<InitResponse> &init);
