// The devserver's audio storage, fault injection and realtime protocol, seen from the wire.

#include "devserver_fixture.h"

#include "support/task_runner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using test_support::runTask;

// Runs a real devserver process and checks its answers over HTTP and WebSocket. A test usually
// asks the API for a track, takes the signed audio URL from the reply and downloads it with a
// plain request, often after an admin call has set a fault. Realtime tests open a PusherProbe on
// the server's WebSocket port and check the frames and close codes it records. The tests share one
// server, one network manager and one player token. Several leave their faults switched on, so
// they depend on init() resetting the server and logging in again before the next test.
class TestDevServerStorageRealtime : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase() and shared by the tests; silentClientsArePingedThenClosed()
    // starts a second process because it needs other timeouts.
    DevServerProcess _server;
    QNetworkAccessManager _network;
    // Bearer token from the login in init(), replaced before every test. Requests built by
    // apiRequest() carry whatever it holds at that moment.
    QByteArray _playerToken;

    QNetworkRequest apiRequest(const QString &path) const {
        QNetworkRequest request(QUrl(_server.origin() + QStringLiteral("/api") + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + _playerToken);
        return request;
    }

    // Blocks until the reply is in, so tests read top to bottom. A body passed along with GET is
    // silently discarded; any other method sends it as JSON, `{}` when none is given.
    RawReply api(const QString &path, QByteArray method = "GET", const QJsonObject &body = {}) {
        return runTask(fetchRaw(_network, apiRequest(path), method,
                                method == "GET" ? QByteArray() : QJsonDocument(body).toJson()));
    }

    // A failed or malformed reply yields an empty object instead of an error, so the caller's
    // checks on the URL or the audio are what fail. Call it again after changing the URL lifetime
    // or the redirect hops: those show up in a newly issued URL.
    QJsonObject trackOf(qint64 id) {
        const RawReply reply = api(QStringLiteral("/player/tracks/%1").arg(id));
        return QJsonDocument::fromJson(reply.body).object().value("track").toObject();
    }

    // Sends no bearer token: the query signature alone has to grant access to the audio.
    RawReply get(const QString &url, const QByteArray &range = QByteArray()) {
        QNetworkRequest request{QUrl(url)};
        // Redirects are left unfollowed so that a test sees the 302 and its Location header
        // itself.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!range.isEmpty()) {
            request.setRawHeader("Range", range);
        }
        return runTask(fetchRaw(_network, request));
    }

    // The key is a parameter so that a test can also connect with one the server does not know.
    QUrl realtimeUrl(const QString &key) const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=test&version=1.0")
                        .arg(_server.realtimePort())
                        .arg(key));
    }

    // Builds the auth string for a private channel: the app key, a colon, then the hex HMAC-SHA256
    // of "socketId:channel" under the app secret. For socket 1.1 and channel private-x the signed
    // text is "1.1:private-x", so a signature fits one connection and one channel only.
    QString signature(const QString &socketId, const QString &channel) const {
        return _server.realtimeKey() + QLatin1Char(':') +
               QString::fromLatin1(
                   QMessageAuthenticationCode::hash((socketId + QLatin1Char(':') + channel).toUtf8(),
                                                    _server.realtimeSecret(), QCryptographicHash::Sha256)
                       .toHex());
    }

private slots:
    // When this fails, Qt Test skips the remaining tests, so none of them runs without a server.
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    // The result of stopping is checked too, and the server's output is printed when it did not
    // stop as expected.
    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    // Qt Test calls this before each test function and again for each data row. The reset must
    // come first: truncatedAudio(), for one, ends with files still cut to 1000 bytes, while later
    // tests need them whole. The login follows, so the token belongs to the state the test runs
    // on.
    void init() {
        runTask(_server.admin(QStringLiteral("/admin/reset")));
        // Built by hand because apiRequest() would attach the previous test's token.
        QNetworkRequest request(QUrl(_server.origin() + QStringLiteral("/api/auth/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const RawReply login =
            runTask(fetchRaw(_network, request, "POST",
                             R"({"login":"demo-player","password":"player-demo","app_role":"player"})"));
        QCOMPARE(login.status, 200);
        _playerToken = QJsonDocument::fromJson(login.body).object().value("token").toString().toUtf8();
    }

    // The column types must match the QFETCH types exactly, hence 1LL for qint64 and explicit
    // QByteArray values. A bare string literal such as ".wav" is stored as a QString.
    void audioInEveryFormat_data() {
        QTest::addColumn<qint64>("trackId");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("wav") << 1LL << QByteArray("audio/wav") << QByteArray("RIFF") << ".wav";
        QTest::newRow("mp3") << 2LL << QByteArray("audio/mpeg") << QByteArray("ID3") << ".mp3";
        QTest::newRow("ogg") << 3LL << QByteArray("audio/ogg") << QByteArray("OggS") << ".ogg";
    }

    void audioInEveryFormat() {
        QFETCH(qint64, trackId);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, magic);
        QFETCH(QString, suffix);
        const QJsonObject track = trackOf(trackId);
        const QUrl url(track.value("url").toString());
        // The suffix is checked on the path alone, since the full URL goes on with the signature
        // query.
        QVERIFY(url.path().endsWith(suffix));
        const RawReply audio = get(url.toString());
        QCOMPARE(audio.status, 200);
        QCOMPARE(audio.header("Content-Type"), contentType);
        QCOMPARE(audio.header("Accept-Ranges"), QByteArray("bytes"));
        QVERIFY(audio.body.startsWith(magic));
        // At least the 1000 bytes per second a client expects of a whole file.
        QVERIFY(audio.body.size() >= 1000 * track.value("duration_seconds").toInt());
    }

    // `first` and `length` describe the slice of the whole file to expect. A negative `first`
    // counts from the end.
    void rangeRequests_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("length"); // -1: to the end
        QTest::newRow("head of the file") << QByteArray("bytes=0-99") << 206 << 0LL << 100LL;
        QTest::newRow("middle") << QByteArray("bytes=5000-5999") << 206 << 5000LL << 1000LL;
        QTest::newRow("open end") << QByteArray("bytes=10000-") << 206 << 10000LL << -1LL;
        QTest::newRow("last bytes") << QByteArray("bytes=-64") << 206 << -64LL << 64LL;
        QTest::newRow("beyond the end") << QByteArray("bytes=99999999-") << 416 << 0LL << 0LL;
        QTest::newRow("malformed, whole file") << QByteArray("bytes=x-y") << 200 << 0LL << -1LL;
    }

    // Each row fetches the file twice, whole and by range, and compares the part with the same
    // slice of the whole, so no file size is written into the test.
    void rangeRequests() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, length);
        const QString url = trackOf(1).value("url").toString();
        const QByteArray whole = get(url).body;
        const RawReply part = get(url, range);
        QCOMPARE(part.status, status);
        if (status == 416) {
            QCOMPARE(part.header("Content-Range"), "bytes */" + QByteArray::number(whole.size()));
            return;
        }
        // For "bytes=-64" `first` is -64, so a file of N bytes gives a start of N - 64. A `length`
        // of -1 makes mid() run to the end of the file.
        const qint64 start = first < 0 ? whole.size() + first : first;
        QCOMPARE(part.body, whole.mid(start, length));
        if (status == 206) {
            // The last position is inclusive: 1000 bytes from 5000 end at 5000 + 1000 - 1 = 5999.
            // The malformed range is left out here because it is answered with 200 and the whole
            // file.
            QCOMPARE(part.header("Content-Range"), QStringLiteral("bytes %1-%2/%3")
                                                       .arg(start)
                                                       .arg(start + part.body.size() - 1)
                                                       .arg(whole.size())
                                                       .toLatin1());
        }
    }

    void alteredOrExpiredUrlsAreRefused() {
        const QUrl url(trackOf(2).value("url").toString());
        QUrlQuery query(url);
        // This local hides the signature() method, which signs realtime channels and has nothing
        // to do with storage URLs.
        const QString signature = query.queryItemValue(QStringLiteral("signature"));
        const QString expires = query.queryItemValue(QStringLiteral("expires"));
        // Rebuilds the URL with one part exchanged and returns only the status. Path, expiry and
        // signature are all passed in, so each check below shows what it alters.
        const auto variant = [&](const QString &path, const QString &exp, const QString &sig) {
            QUrl changed = url;
            changed.setPath(path);
            changed.setQuery(QStringLiteral("expires=%1&signature=%2").arg(exp, sig));
            return get(changed.toString()).status;
        };
        // The control case: a URL rebuilt from its own parts still works, so the refusals below
        // come from the altered part and not from the rebuilding.
        QCOMPARE(variant(url.path(), expires, signature), 200);
        QCOMPARE(
            variant(url.path(), expires, QString(signature).replace(0, 1, signature[0] == 'a' ? "b" : "a")),
            403);
        // A later expiry under the old signature is refused, so a client cannot extend a URL's
        // life by editing the query.
        QCOMPARE(variant(url.path(), QString::number(expires.toLongLong() + 60), signature), 403);
        // The signature belongs to track 2; put on another track's path it opens nothing.
        QCOMPARE(variant(QStringLiteral("/storage/audio/track-01-morning-espresso.wav"), expires, signature),
                 403);
        QCOMPARE(get(url.toString(QUrl::RemoveQuery)).status, 403);
        QCOMPARE(variant(QStringLiteral("/storage/audio/..%2Fstate.json"), expires, signature), 404);

        // With a lifetime of 0 minutes the URL expires the moment it is issued. Waiting 1100 ms
        // passes at least one full second, enough for an expiry counted in whole seconds.
        runTask(_server.admin(QStringLiteral("/admin/config"), QJsonObject{{"signed_url_ttl_minutes", 0}}));
        const QString shortLived = trackOf(2).value("url").toString();
        QTest::qWait(1100);
        const RawReply expired = get(shortLived);
        QCOMPARE(expired.status, 403);
        QVERIFY(!QJsonDocument::fromJson(expired.body).object().value("message").toString().isEmpty());
    }

    void redirectHopsLeadToTheFile() {
        // Fetched before the hops are switched on, as the reference for what the redirect chain
        // must deliver.
        const QByteArray direct = get(trackOf(3).value("url").toString()).body;
        runTask(_server.admin(QStringLiteral("/admin/audio/redirects"), QJsonObject{{"hops", 3}}));
        const QString url = trackOf(3).value("url").toString();
        QVERIFY(url.contains(QStringLiteral("/storage/hop/3/audio/")));
        QVERIFY(url.endsWith(QStringLiteral(".ogg")) || QUrl(url).path().endsWith(QStringLiteral(".ogg")));

        // get() does not follow redirects, so this sees the first hop alone; its Location must
        // count down from 3 to 2.
        const RawReply hop = get(url);
        QCOMPARE(hop.status, 302);
        QVERIFY(
            QString::fromLatin1(hop.header("Location")).contains(QStringLiteral("/storage/hop/2/audio/")));

        // A second request that follows redirects, as a player would, and must end at the same
        // bytes as the direct download.
        QNetworkRequest follow{QUrl(url)};
        follow.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::NoLessSafeRedirectPolicy);
        const RawReply followed = runTask(fetchRaw(_network, follow));
        QCOMPARE(followed.status, 200);
        QCOMPARE(followed.body, direct);

        // The chain of three hops needs more than two redirects, so with this limit Qt gives up
        // and reports an error.
        follow.setMaximumRedirectsAllowed(2);
        QVERIFY(!runTask(fetchRaw(_network, follow)).error.isEmpty());
    }

    // The same URL is used before and after the admin call: truncation acts when the file is
    // served and needs no newly issued URL.
    void truncatedAudio() {
        const QString url = trackOf(1).value("url").toString();
        const QByteArray whole = get(url).body;
        runTask(_server.admin(QStringLiteral("/admin/audio/truncate"), QJsonObject{{"bytes", 1000}}));
        const RawReply audio = get(url);
        QCOMPARE(audio.status, 200);
        QCOMPARE(audio.body, whole.left(1000));
        // Ranges of the cut file, as a player seeking in it asks for them.
        const RawReply tail = get(url, "bytes=600-");
        // The cut file counts as complete at 1000 bytes. From 600 that leaves 400 bytes, positions
        // 600 to 999, and position 1000 is already past the end, hence the 416 below.
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, whole.mid(600, 400));
        QCOMPARE(tail.header("Content-Range"), QByteArray("bytes 600-999/1000"));
        QCOMPARE(get(url, "bytes=1000-").status, 416);
    }

    // A download the network cuts: the length announced, fewer bytes, the connection closed.
    void cutAudio() {
        const QString url = trackOf(1).value("url").toString();
        const QByteArray whole = get(url).body;
        runTask(_server.admin(QStringLiteral("/admin/audio/cut"), QJsonObject{{"bytes", 1000}}));
        const RawReply cut = get(url);
        QCOMPARE(cut.header("Content-Length"), QByteArray::number(whole.size()));
        // How many of the 1000 bytes reach the client before the connection closes may vary, so
        // only an upper limit is checked, and then that whatever arrived is a true beginning of
        // the file.
        QVERIFY2(cut.body.size() <= 1000, qPrintable(QString::number(cut.body.size())));
        QCOMPARE(cut.body, whole.left(cut.body.size()));
    }

    // Audio that arrives whole and cannot play: nothing at all, or bytes of no format.
    void spoiledAudio() {
        const QString url = trackOf(1).value("url").toString();
        const QByteArray whole = get(url).body;
        runTask(_server.admin(QStringLiteral("/admin/audio/spoil"), QJsonObject{{"mode", "empty"}}));
        const RawReply empty = get(url);
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.body, QByteArray());
        QCOMPARE(empty.header("Content-Length"), QByteArray("0"));

        runTask(_server.admin(QStringLiteral("/admin/audio/spoil"), QJsonObject{{"mode", "garbage"}}));
        const RawReply garbage = get(url);
        QCOMPARE(garbage.status, 200);
        QCOMPARE(garbage.body.size(), whole.size());
        // The size stays the same but the opening bytes differ, so a player finds no RIFF header
        // where the WAV file has one.
        QVERIFY(garbage.body.left(4) != whole.left(4));
        // The garbage must be the same on every request: a range has to match the same slice of
        // the earlier full download, or seeking would see a file that keeps changing.
        QCOMPARE(get(url, "bytes=600-999").body, garbage.body.mid(600, 400));

        // The mode "none" must bring the real file back under the same URL.
        runTask(_server.admin(QStringLiteral("/admin/audio/spoil"), QJsonObject{{"mode", "none"}}));
        QCOMPARE(get(url).body, whole);
    }

    void throttledAudioIsSlowAndTheServerStaysResponsive() {
        const QString url = trackOf(1).value("url").toString();
        const QByteArray whole = get(url).body;
        // More than 500000 bytes at 16384 per second take over 30 s. That is longer than the 20 s
        // allowed further down, so finishing in time there proves the throttle was lifted during
        // the transfer.
        QVERIFY(whole.size() > 500000);
        const QJsonObject status = runTask(
            _server.admin(QStringLiteral("/admin/audio/throttle"), QJsonObject{{"bytes_per_second", 16384}}));
        QCOMPARE(status.value("faults").toObject().value("throttle_audio_bytes_per_second").toInteger(),
                 16384);

        // 64 KB at 16 KB/s: about 4 s. Only a lower bound, which a slow machine cannot break.
        QElapsedTimer clock;
        clock.start();
        const RawReply part = get(url, "bytes=0-65535");
        QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, whole.left(65536));

        // The whole file would take close to a minute; meanwhile the API answers, and switching
        // the throttle off sends the rest at once.
        QNetworkReply *slow = _network.get(QNetworkRequest{QUrl(url)});
        QTest::qWait(300);
        QCOMPARE(api(QStringLiteral("/app/init")).status, 200);
        // Without this check the transfer might already be over, and the API answer above would
        // prove nothing about a busy server.
        QVERIFY(!slow->isFinished());
        runTask(_server.admin(QStringLiteral("/admin/audio/throttle"), QJsonObject{{"bytes_per_second", 0}}));
        QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 20000);
        QCOMPARE(slow->error(), QNetworkReply::NoError);
        QCOMPARE(slow->readAll(), whole);
        slow->deleteLater();
    }

    void injectedFailuresLatencyAndStalls() {
        runTask(_server.admin(QStringLiteral("/admin/faults/fail"),
                              QJsonObject{{"path", "/api/player/next-track"},
                                          {"count", 2},
                                          {"status", 503},
                                          {"body", QJsonObject{{"message", "Down for maintenance."}}}}));
        // The rule has a count of 2, so it is used up by these two requests and the third gets a
        // normal answer.
        for (int i = 0; i < 2; ++i) {
            const RawReply failed = api(QStringLiteral("/player/next-track"));
            QCOMPARE(failed.status, 503);
            QCOMPARE(QJsonDocument::fromJson(failed.body).object().value("message").toString(),
                     QStringLiteral("Down for maintenance."));
        }
        QCOMPARE(api(QStringLiteral("/player/next-track")).status, 200);

        runTask(_server.admin(QStringLiteral("/admin/faults/latency"), QJsonObject{{"ms", 400}}));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(api(QStringLiteral("/app/init")).status, 200);
        QVERIFY(clock.elapsed() >= 400);
        // Back to 0 before the stall, so that the delay does not mix into the times measured next.
        runTask(_server.admin(QStringLiteral("/admin/faults/latency"), QJsonObject{{"ms", 0}}));

        runTask(_server.admin(QStringLiteral("/admin/faults/stall"), QJsonObject{{"path", "/api/app/init"}}));
        QNetworkRequest stalled = apiRequest(QStringLiteral("/app/init"));
        // The server never answers this request, so the client's own timeout ends it. The check
        // below accepts 700 ms, because Qt's timers may fire a little early.
        stalled.setTransferTimeout(800);
        clock.restart();
        const RawReply timedOut = runTask(fetchRaw(_network, stalled));
        // Status 0 means that no HTTP response arrived at all, unlike the injected 503 above.
        QCOMPARE(timedOut.status, 0);
        QVERIFY(!timedOut.error.isEmpty());
        QVERIFY(clock.elapsed() >= 700);
        QCOMPARE(runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
                     .value("stalled_requests")
                     .toInt(),
                 1);
        // The stall rule was set without a count and caught one request; the next one to the same
        // path is answered again.
        QCOMPARE(api(QStringLiteral("/app/init")).status, 200);

        // A dropped request gets no answer at all, until the rule is cleared (Qt sends a GET
        // again once when its connection drops, so a rule for one request would not show).
        runTask(_server.admin(QStringLiteral("/admin/faults/drop"),
                              QJsonObject{{"path", "/api/player/"}, {"count", -1}}));
        const RawReply dropped = api(QStringLiteral("/player/next-track"));
        QCOMPARE(dropped.status, 0);
        QVERIFY(!dropped.error.isEmpty());
        // The rule's path works as a prefix: "/api/player/" catches next-track but leaves
        // /api/app/init alone.
        QCOMPARE(api(QStringLiteral("/app/init")).status, 200);
        runTask(_server.admin(QStringLiteral("/admin/faults/clear")));
        QCOMPARE(api(QStringLiteral("/player/next-track")).status, 200);
    }

    // The admin calls have to keep working while the API is down, or nothing could bring it up
    // again. The token from init() is still accepted afterwards.
    void apiGoesDownAndUp() {
        runTask(_server.admin(QStringLiteral("/admin/api/down")));
        const RawReply down = api(QStringLiteral("/app/init"));
        QCOMPARE(down.status, 0);
        QVERIFY(!down.error.isEmpty());
        runTask(_server.admin(QStringLiteral("/admin/api/up")));
        QCOMPARE(api(QStringLiteral("/app/init")).status, 200);
    }

    void connectionIsEstablishedWithASocketId() {
        PusherProbe probe(realtimeUrl(_server.realtimeKey()));
        QVERIFY(probe.waitEstablished());
        const QJsonObject first = probe.frames().first();
        QCOMPARE(first.value("event").toString(), QStringLiteral("pusher:connection_established"));
        QVERIFY2(first.value("data").isString(), "data is JSON text, as real servers send it");
        // The payload is JSON inside a JSON string, so it is parsed a second time; calling
        // toObject() on the string would give an empty object.
        const QJsonObject data = QJsonDocument::fromJson(first.value("data").toString().toUtf8()).object();
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d+\.\d+$)"))
                    .match(data.value("socket_id").toString())
                    .hasMatch());
        QCOMPARE(data.value("activity_timeout").toInt(), 30);

        probe.send(QJsonObject{{"event", "pusher:ping"}, {"data", QJsonObject()}});
        QVERIFY(probe.waitForEvent(QStringLiteral("pusher:pong")));
    }

    // The reason comes twice, as an error frame and as the close code. The frame must arrive
    // before the close, since first() needs at least one recorded frame.
    void unknownAppKeyIsTurnedAway() {
        PusherProbe probe(realtimeUrl(QStringLiteral("no-such-key")));
        QVERIFY(probe.waitClosed(5000));
        QCOMPARE(probe.closeCode(), 4001);
        QCOMPARE(probe.frames().first().value("data").toObject().value("code").toInt(), 4001);
    }

    void privateChannelsNeedTheRightSignature() {
        PusherProbe probe(realtimeUrl(_server.realtimeKey()));
        QVERIFY(probe.waitEstablished());
        const QString commands = QStringLiteral("private-locations.1.player-commands");
        const QString states = QStringLiteral("private-locations.1.playback-state");
        probe.subscribe(commands, signature(QStringLiteral("1.1"), commands)); // another socket's signature
        const auto refused = probe.waitForEvent(QStringLiteral("pusher:subscription_error"));
        QVERIFY(refused.has_value());
        QCOMPARE(refused->value("channel").toString(), commands);
        QCOMPARE(refused->value("data").toObject().value("type").toString(), QStringLiteral("AuthError"));
        QCOMPARE(refused->value("data").toObject().value("status").toInt(), 401);

        // The refusal concerns one channel only: the same connection stays open and can subscribe
        // to another with a signature made for its own socket id.
        probe.subscribe(states, signature(probe.socketId(), states));
        const auto accepted = probe.waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded"));
        QVERIFY(accepted.has_value());
        QCOMPARE(accepted->value("channel").toString(), states);
        QVERIFY(!accepted->contains("data"));

        // Only the channel subscribed to is delivered.
        api(QStringLiteral("/player/sync"), "POST",
            QJsonObject{{"track_id", 1}, {"position_seconds", 3}, {"volume", 0.5}, {"is_playing", true}});
        QVERIFY(probe.waitForEvent(QStringLiteral("PlaybackStateUpdated")));
        // Leaves time for a stray frame on the refused channel to arrive after the expected event;
        // checking at once could miss it.
        QTest::qWait(200);
        // The refusal itself names the commands channel, so frames starting with "pusher:" are
        // allowed there. A "pusher_internal:" success for that channel would not match the prefix
        // and would fail the test.
        for (const QJsonObject &frame : probe.frames()) {
            QVERIFY(frame.value("channel").toString() != commands ||
                    frame.value("event").toString().startsWith("pusher:"));
        }

        // A dropped connection is cut without a closing handshake.
        runTask(_server.admin(QStringLiteral("/admin/realtime/drop")));
        QVERIFY(probe.waitClosed(5000));
    }

    void connectionsCanBeDroppedAgainAndAgain() {
        runTask(_server.admin(QStringLiteral("/admin/realtime/drop"), QJsonObject{{"every_seconds", 1}}));
        // Two rounds, because a single drop would not show that the rule repeats. Connections are
        // cut every second, so 2500 ms leaves room for a slow machine.
        for (int i = 0; i < 2; ++i) {
            PusherProbe probe(realtimeUrl(_server.realtimeKey()));
            QVERIFY(probe.waitEstablished());
            QVERIFY(probe.waitClosed(2500));
        }
        runTask(_server.admin(QStringLiteral("/admin/faults/clear")));
        PusherProbe probe(realtimeUrl(_server.realtimeKey()));
        QVERIFY(probe.waitEstablished());
        // 1500 ms is longer than the one-second interval, so a rule still active would have closed
        // this connection by then.
        QVERIFY(!probe.waitClosed(1500));
    }

    void pongsCanBeWithheld() {
        runTask(_server.admin(QStringLiteral("/admin/realtime/pings"), QJsonObject{{"answer", false}}));
        PusherProbe probe(realtimeUrl(_server.realtimeKey()));
        QVERIFY(probe.waitEstablished());
        probe.send(QJsonObject{{"event", "pusher:ping"}, {"data", QJsonObject()}});
        // Passes only when the whole second goes by without a pong.
        QVERIFY(!probe.waitForEvent(QStringLiteral("pusher:pong"), 1000));
    }

    void silentClientsArePingedThenClosed() {
        // Both timeouts are set when the server starts, so this test needs its own process. At one
        // second each, the ping and the close come quickly enough to wait for.
        DevServerProcess quick({"--activity-timeout", "1", "--pong-timeout", "1"});
        QString error;
        QVERIFY2(quick.start(&error), qPrintable(error));
        const QUrl url(
            QStringLiteral("ws://127.0.0.1:%1/app/%2").arg(quick.realtimePort()).arg(quick.realtimeKey()));
        // Two clients on the same server, differing only in whether they answer the ping, so the
        // answer alone decides which one is closed.
        PusherProbe silent(url);
        PusherProbe lively(url);
        QVERIFY(silent.waitEstablished());
        QVERIFY(lively.waitEstablished());
        // The lively client is served first: its pong is due within a second of the ping, and
        // waiting on the silent one before that could use up the time.
        QVERIFY(lively.waitForEvent(QStringLiteral("pusher:ping"), 3000));
        lively.send(QJsonObject{{"event", "pusher:pong"}, {"data", QJsonObject()}});
        QVERIFY(silent.waitForEvent(QStringLiteral("pusher:ping"), 3000));
        QVERIFY(silent.waitClosed(4000));
        QCOMPARE(silent.closeCode(), 4201);
        // Checked only after the silent client is gone; by then an ignored pong would have cost
        // the lively one its connection as well.
        QVERIFY(!lively.closed());
        QVERIFY2(quick.stop(), qPrintable(quick.output()));
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestDevServerStorageRealtime)
#include "test_devserver_storage_realtime.moc"
