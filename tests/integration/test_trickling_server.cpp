// A server that trickles its answer, one byte every few seconds, keeps no exchange beyond its whole
// deadline: a player that boots against it plays its cache once the init payload's 60 s are over.
// The player screen over the real API client, against a loopback stand-in of the service.

#include "data/api_client.h"
#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "data/repositories/player_repository_impl.h"
#include "data/track_disk_cache_io.h"
#include "player_screen_state.h"
#include "playback/playback_coordinator.h"
#include "support/fake_auth_repository.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestTricklingServer : public QObject {
    Q_OBJECT

private slots:
    void theCachePlaysWhileTheInitPayloadTrickles() {
        QTemporaryDir dataHome;
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        PlayerVolumeStore::write(1.0);
        PlayerPlayingStore::write(false);
        {
            TrackDiskCache cache;
            audio_fixtures::cacheCompleteTrack(
                cache, audio_fixtures::track(5, QStringLiteral("http://127.0.0.1:9/audio/5.mp3"), 200),
                QByteArray(250000, 'a'));
        }
        LoopbackHttpServer server;
        LoopbackHttpServer::Reply trickle{
            200, R"({"location":{"id":7,"name":"Cafe","timezone":"UTC","is_active":true,)"
                 R"("company":{"id":1,"name":"Cafe Co"}},"config":{},"playback_mode":"auto"})"};
        trickle.trickleMs = 5000;
        server.on("GET", QStringLiteral("/api/app/init"), trickle);

        ApiClient api(std::make_unique<MemoryTokenStore>(QStringLiteral("test-token")));
        AppServerProfile profile;
        profile.id = QStringLiteral("loopback");
        profile.apiBaseUrl = server.origin();
        api.setActiveServer(profile);
        PlayerRepositoryImpl repository(&api);
        FakeAuthRepository auth;
        FakeAudioPlayer *audio = nullptr;
        PlayerScreenState state(
            &auth, &repository,
            [&audio] {
                auto player = std::make_unique<FakeAudioPlayer>();
                audio = player.get();
                return player;
            },
            [] {});

        QElapsedTimer clock;
        clock.start();
        state.start();
        QTRY_VERIFY_WITH_TIMEOUT(audio && audio->playing(), 75000);
        const qint64 firstSound = clock.elapsed();
        qInfo("first sound from the cache %lld ms after the start, /app/init trickling one byte every 5 s",
              firstSound);
        QCOMPARE(state.coordinator()->currentTrackId(), std::optional<qint64>(5));
        QVERIFY(audio->loads.last().uri.isLocalFile());
        QVERIFY(state.offline());
        // The deadline ended the exchange; no earlier time-out did.
        QVERIFY2(firstSound >= 59000, qPrintable(QString::number(firstSound)));
        QCOMPARE(server.requestsTo(QStringLiteral("/api/app/init")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTricklingServer)
#include "test_trickling_server.moc"
