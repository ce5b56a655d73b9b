#pragma once

#include "app_process.h"
#include "devserver_fixture.h"
#include "sink_sampler.h"
#include "support/signed_in_client.h"
#include "support/timing_bound.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Every demo track this long, so that a case gets through track ends in seconds. No shorter: the
// smallest file (Ogg, some 2.5 KB/s) must stay above the least size the app's cache accepts of a
// complete track (32 KB).
inline constexpr int kTrackSeconds = 16;
// What a venue tolerates: the longest silence where the music goes on.
inline const qint64 kMaxSilenceMs = timingBound(2000);
// Beyond this the sampler lost audio and a measurement means nothing.
inline constexpr qint64 kMaxSamplerLagMs = 1000;

// What the player asks of the service, as the app calls it; the controller's command posts
// (/api/player/remote-commands) are not among them.
inline const QStringList kPlayerPaths{"/api/app/init",
                                      "/api/broadcasting/auth",
                                      "/api/player/next-track",
                                      "/api/player/tracks/",
                                      "/api/player/play-started",
                                      "/api/player/heartbeat",
                                      "/api/player/sync",
                                      "/api/player/remote-commands/pending",
                                      "/api/player/remote-commands/ack",
                                      "/api/player/remote-state",
                                      "/storage/"};

// Waits until `condition` holds, checking it every 200 ms, the event loop turning meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// The track ids that log lines "<marker> · #<id>" name, in order.
QList<qint64> trackIds(const QString &log, const QString &marker);
QString idsText(const QList<qint64> &ids);

// The app's preference file as it is on disk.
QByteArray settingsOnDisk();

// The demo venue around the app under test: the demo service, its controller and its player signed
// in through the test's own clients, the app binary as the venue's player, and the null sink that
// hears it. ORVANTA_E2E_LOGS names a folder that keeps the app's logs after the test;
// ORVANTA_E2E_APP another build of the app to run (the soak runs the optimised one).
class DemoVenue {
public:
    explicit DemoVenue(QStringList serverArguments);
    ~DemoVenue();

    // Starts the sink and the service, signs both roles in and leaves the player's sign-in where
    // the app reads it on start. Empty on success, else the reason.
    QString setUp();
    // Signs the player in afresh and stores the sign-in for the app (after one was ended).
    QString storeSignIn();
    // Stops everything; false when the service did not end cleanly.
    bool tearDown();

    // The app's own track cache (TrackDiskCache): its order file lists the complete tracks.
    static QString cacheDir();
    // `folder`: the cache as another mount namespace sees it (/proc/<pid>/root/...).
    static QList<qint64> cachedTracks(const QString &folder = cacheDir());

    bool post(const QString &type, const QJsonObject &payload = QJsonObject());
    bool admin(const QString &path, const QJsonObject &body = QJsonObject());
    QJsonObject serverStatus();
    // What the service last heard from the player, as the venue's controller reads it.
    QJsonObject venueState();
    qint64 reportedTrackId();
    bool reportedSince(const QDateTime &moment);

    // Each adds the reason to `problems` when it fails.
    bool ensureService(QStringList &problems);
    // A new run of the app with an empty cache, playing: it starts paused, the controller resumes it.
    bool launchPlaying(QStringList &problems);
    // Once the next track is complete in the cache; the current one is partway through by then.
    bool nextTrackDownloaded(QStringList &problems);

    // Empty when every check held; otherwise the app's last words come with the reasons.
    QString verdict(const QStringList &failures) const;

    DevServerProcess server;
    std::unique_ptr<test_support::SignedIn> controller;
    std::unique_ptr<test_support::SignedIn> player;
    SinkSampler sink;

private:
    QTemporaryDir _logs;
    const QString _logFolder;

public:
    AppProcess app;
};
