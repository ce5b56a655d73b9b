// The server goes away while the player plays: the player keeps playing the tracks of its disk
// cache. Runs the real API client against a loopback stand-in of the service, and the real audio
// player into a PulseAudio null sink; prints the silence measured between tracks.

#include "data/api_client.h"
#include "data/repositories/player_repository_impl.h"
#include "data/track_disk_cache_io.h"
#include "playback/playback_coordinator.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using audio_fixtures::track;
using test_support::runTask;

namespace {

QByteArray json(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Puts the given ids, in their order, into one manual playlist; the titles come from the ids, so 2
// becomes "Track 2". No audio URL is given here.
QByteArray initAnswer(const QList<qint64> &ids) {
    QJsonArray tracks;
    for (qint64 id : ids) {
        tracks.append(QJsonObject{{"id", id}, {"title", QStringLiteral("Track %1").arg(id)}});
    }
    const QJsonObject company{{"id", 1}, {"name", "Cafe Co"}};
    const QJsonObject location{
        {"id", 7}, {"name", "Cafe"}, {"timezone", "UTC"}, {"is_active", true}, {"company", company}};
    const QJsonObject playlist{{"id", 3}, {"mode", "manual"}, {"name", "Lounge"}, {"tracks", tracks}};
    return json(QJsonObject{{"location", location},
                            {"config", QJsonObject{}},
                            {"playlist", playlist},
                            {"playback_mode", "playlist"}});
}

// Wraps the record's own JSON text in an object with a single field. The key goes in unescaped, so
// it has to be a plain literal such as "track" or "next_track".
QByteArray trackAnswer(const char *key, const PlayerTrackPayload &record) {
    return "{\"" + QByteArray(key) + "\":" + record.toJson().toJson() + "}";
}

} // namespace

class TestPlaybackOutage : public QObject {
    Q_OBJECT

private slots:
    // Qt builds its per-application data paths from these two names, so they are set before the
    // test touches such a path.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    }

    void cachedTracksPlayOnWhenTheServerIsGone() {
        // The data directory moves to a temporary one before the coordinator and its disk cache
        // exist, so no track of an earlier run is found. Being the first local, dataHome is
        // destroyed last.
        QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        CapturedLog log;
        // Held by pointer so that the test can destroy the server in mid-play while the client and
        // the player live on.
        auto server = std::make_unique<LoopbackHttpServer>();

        // Three short tracks, all complete in the cache before the start.
        QList<PlayerTrackPayload> tracks;
        // The URLs contain the server's origin, so the server has to exist first. Ids 1 to 3 end
        // up at indexes 0 to 2, which the play-started handler relies on.
        for (qint64 id = 1; id <= 3; ++id) {
            const QString path = QStringLiteral("/audio/%1.wav").arg(id);
            LoopbackHttpServer::Reply audio;
            audio.body = audio_fixtures::sineWav(1s);
            audio.contentType = "audio/wav";
            server->on("GET", path, audio);
            tracks << track(id, server->origin() + path, 1);
        }
        server->on("GET", QStringLiteral("/api/app/init"),
                   LoopbackHttpServer::Reply{200, initAnswer({1, 2, 3})});
        server->on("GET", QStringLiteral("/api/player/next-track"),
                   LoopbackHttpServer::Reply{200, trackAnswer("track", tracks[0])});
        // Answers with the track after the one just started. Ids are one ahead of indexes, so id 1
        // gives tracks[1], which is id 2, and id 3 gives tracks[0], back to id 1: the list goes
        // round without end. A body without track_id reads as 0 and gets id 1.
        server->on("POST", QStringLiteral("/api/player/play-started"),
                   [&](const LoopbackHttpServer::Request &request) {
                       const qint64 started =
                           QJsonDocument::fromJson(request.body).object().value("track_id").toInteger();
                       return LoopbackHttpServer::Reply{200, trackAnswer("next_track", tracks[started % 3])};
                   });
        server->on("POST", QStringLiteral("/api/player/heartbeat"), LoopbackHttpServer::Reply{200, "{}"});

        // The repository keeps to this client, and the coordinator to the repository and the
        // player, all by pointer. Declared in this order, they are destroyed backwards, the
        // coordinator first.
        ApiClient api(std::make_unique<MemoryTokenStore>(QStringLiteral("test-token")));
        AppServerProfile profile;
        profile.id = QStringLiteral("loopback");
        profile.apiBaseUrl = server->origin();
        api.setActiveServer(profile);
        PlayerRepositoryImpl repository(&api);
        GstAudioPlayer player(resolveStreamAddress);
        PlaybackCoordinator coordinator(&repository, &player, {}, {});

        runTask(coordinator.bootstrap());
        // Each download runs to its end here, while there is still a server to fetch from.
        for (const PlayerTrackPayload &record : tracks) {
            runTask(
                coordinator.diskCache().prefetch(record, MediaUrlPolicy::forApi(repository.broadcastHttp())));
        }
        runTask(coordinator.prepareQueue());
        QVERIFY(coordinator.localFilePath());

        // Silence: from the end of a track to the first position reported by the next one.
        QElapsedTimer clock;
        clock.start();
        // Holds a value only between the end of a track and the first progress of the next.
        // Clearing it makes a change of track count once, however many positions follow.
        std::optional<qint64> endedAt;
        QList<qint64> silences;
        QList<qint64> playedIds;
        connect(&player, &AudioPlayer::playerStateChanged, this, [&](const AudioPlayerState &state) {
            if (state.processingState == ProcessingState::Completed) {
                endedAt = clock.elapsed();
            }
        });
        // A position of 0 is no progress yet, so it does not end the silence. With an end at 1020
        // ms and the first position above 0 at 1100 ms, the silence is 80 ms.
        connect(&player, &AudioPlayer::positionChanged, this, [&](std::chrono::milliseconds position) {
            if (endedAt && position > 0ms) {
                silences << clock.elapsed() - *endedAt;
                playedIds << coordinator.currentTrackId().value_or(0);
                endedAt.reset();
            }
        });

        runTask(coordinator.userPressedPlayOrResume());
        // The first change of track happens with the server still there.
        QTRY_COMPARE_WITH_TIMEOUT(silences.size(), 1, 8000);

        server.reset();
        // Three more changes make a full round of a list of three without the server. They also
        // make silences[1] to silences[3] valid below.
        QTRY_COMPARE_WITH_TIMEOUT(silences.size(), 4, 15000);

        qInfo().noquote() << QStringLiteral("silence between tracks · online %1 ms · server gone %2 ms")
                                 .arg(silences.first())
                                 .arg(QStringList({QString::number(silences[1]), QString::number(silences[2]),
                                                   QString::number(silences[3])})
                                          .join(QStringLiteral(" / ")));
        // A change seen with no current track was stored as 0, which fails this range.
        for (qint64 id : playedIds) {
            QVERIFY(id >= 1 && id <= 3);
        }
        QVERIFY(coordinator.localFilePath()); // from the cache
        QVERIFY(log.contains(QStringLiteral("🎵 ⏭️ auto-advance · #")));
        QVERIFY(!log.contains(QStringLiteral("⏭️ no next track available")));
        // The coordinator's shutdown runs to its end while the player and the repository it points
        // to still exist.
        runTask(coordinator.dispose());
    }
};

QTEST_GUILESS_MAIN(TestPlaybackOutage)
#include "test_playback_outage.moc"
