// The real audio player streaming the demo service's presigned audio, every format it seeds.
#include "devserver_fixture.h"

#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "data/track_disk_cache_io.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <QSet>
#include <QTest>

using namespace std::chrono_literals;
using test_support::runTask;

// Starts the demo service once, then logs in as a player and streams four tracks from it in turn.
// Each pass asks the repository for the next track, loads its address into a new player, waits for
// audible progress, disposes of the player and reports the start before asking again.
class TestDevserverStream : public QObject {
    Q_OBJECT

    DevServerProcess _server;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    void presignedStreamsPlay() {
        // Declared before the objects that hold its address, so that it is destroyed after them.
        ApiClient api(std::make_unique<MemoryTokenStore>());
        api.setActiveServer(runTask(AppServersCatalog::bootstrap(_server.origin())).profiles.first());
        AuthRepositoryImpl auth(&api);
        runTask(
            auth.login(LoginAppRole::Player, QStringLiteral("demo-player"), QStringLiteral("player-demo")));
        PlayerRepositoryImpl repository(&api);

        // A few next tracks, so that more than one of the seeded formats is streamed.
        QSet<QString> suffixes;
        for (int i = 0; i < 4; ++i) {
            const PlayerTrackPayload track = runTask(repository.nextTrack()).track;
            const QUrl url(track.url);
            QVERIFY2(url.scheme().startsWith(QLatin1String("http")), qPrintable(track.url));
            // The path leaves out the query, where a presigned address carries its signature:
            // "/a/7.mp3?sig=x.y" gives "mp3".
            suffixes.insert(url.path().section(QLatin1Char('.'), -1));

            GstAudioPlayer player(resolveStreamAddress);
            runTask(player.setAudioSource(AudioSource{url, QStringLiteral("track-%1").arg(track.id)}), 30s);
            runTask(player.play());
            // A play() that returns does not prove sound; a position past 300 ms shows that the
            // stream was decoded and the clock runs.
            QTRY_VERIFY2_WITH_TIMEOUT(player.position() > 300ms, qPrintable(track.url), 15000);
            QVERIFY(player.playerState().playing);
            runTask(player.dispose());
            runTask(repository.playStarted(track.id));
        }
        qInfo() << "streamed formats" << suffixes.values();
    }
};

QTEST_MAIN(TestDevserverStream)
#include "test_devserver_stream.moc"
