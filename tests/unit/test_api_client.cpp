/*
 * Drives the API client, the bare HTTP client and the sign-in repository against loopback servers,
 * and checks both the bytes that arrive there and what the caller gets back. A typical test
 * scripts a server's replies, runs one client coroutine to its end with runTask, then reads the
 * recorded requests, the token store or the captured log. Replies have to be scripted before the
 * call, and requests read after it. Role and server choice live in application settings shared by
 * the whole process, so they are wiped before each test; tokens live in memory, one store per
 * client.
 */
#include "captured_log.h"
#include "core/api_exception.h"
#include "data/api_client.h"
#include "data/app_role_store.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "data/server_session_store.h"
#include "domain/entities/payload_format_error.h"
#include "loopback_http_server.h"
#include "memory_token_store.h"
#include "peak_memory.h"
#include "self_signed_tls.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSslServer>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;
using test_support::peakMemoryKiB;
using test_support::runTask;

namespace {

// The body cap of exchangesAreBounded, 65,536 bytes: small enough that bodies exactly at the cap
// and one byte over it are cheap to build. The client's error message must contain this number.
constexpr qint64 kCap = 64 * 1024;

// One client signed in nowhere, pointed at its own loopback server. Members are destroyed in
// reverse order, so the client goes before the server it talks to.
struct Fixture {
    LoopbackHttpServer server;
    // Borrowed: the client owns the store, so this pointer is good only while `api` lives. Tests
    // use it to plant a token and to see whether one was stored or cleared.
    MemoryTokenStore *tokens = nullptr;
    std::unique_ptr<ApiClient> api;

    Fixture() {
        auto store = std::make_unique<MemoryTokenStore>();
        // Taken before the move below, after which `store` is empty.
        tokens = store.get();
        api = std::make_unique<ApiClient>(std::move(store));
        AppServerProfile profile;
        profile.id = QStringLiteral("local");
        // The trailing slash is deliberate: tests compare request paths exactly, so joining it
        // with "/api/..." must not produce a double slash.
        profile.apiBaseUrl = server.origin() + QStringLiteral("/");
        api->setActiveServer(profile);
    }
};

// Brings JSON to one form for comparison: whitespace goes and object keys come out sorted, since
// QJsonObject keeps them that way. The expected text must therefore list its keys in alphabetical
// order. Where the key order itself matters, compare the raw body instead, as exactBodies does.
QByteArray compact(const QByteArray &json) {
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

// A profile whose id carries the port, so that two servers in one test give two distinct profiles.
AppServerProfile profileAt(const LoopbackHttpServer &server) {
    AppServerProfile profile;
    profile.id = QStringLiteral("at-%1").arg(server.port());
    profile.apiBaseUrl = server.origin();
    return profile;
}

// As the service's JSON encoder writes by default: every non-ASCII letter escaped (six bytes), and
// every "/" too.
QByteArray escapedAsTheServiceDoes(const QByteArray &json) {
    // Works on the finished document and not on single strings: in JSON both non-ASCII letters and
    // "/" can stand only inside strings, so replacing them everywhere keeps it valid.
    QByteArray out;
    for (const QChar c : QString::fromUtf8(json)) {
        if (c.unicode() > 0x7f) {
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        } else if (c == QLatin1Char('/')) {
            out += "\\/";
        } else {
            out += char(c.unicode());
        }
    }
    return out;
}

// An init payload with `count` playlist tracks. `longest`: every text as long as a venue's
// catalogue plausibly makes it, in Cyrillic, escaped as the service does.
QByteArray initAnswer(int count = 1, bool longest = false) {
    // The values vary with `i` to keep the tracks unlike each other: durations run from 120 to 299
    // seconds, and every seventh track, starting with the first, is a favourite.
    QJsonArray tracks;
    for (int i = 0; i < count; ++i) {
        // With `longest`, the title is filled up to 64 characters with "ё" further down. For track
        // 0 the text has 49 characters, so 15 are added; 55 of the 64 are then Cyrillic, and the
        // escaped title takes 55 × 6 + 9 = 339 bytes. A width of 0 leaves the short title as it
        // is.
        const QString title =
            longest ? QStringLiteral("Ночная прогулка по набережной под дождём, часть %1").arg(i)
                    : QStringLiteral("Track %1").arg(i);
        const QString author = longest ? QStringLiteral("Оркестр имени Чайковского и друзья %1").arg(i % 97)
                                       : QStringLiteral("Artist");
        tracks.append(QJsonObject{
            {"id", 100000 + i},
            {"title", title.leftJustified(longest ? 64 : 0, QChar(0x451))},
            {"author", author},
            {"duration_seconds", 120 + i % 180},
            {"mood", "melancholic"},
            {"mood_label", longest ? QStringLiteral("Меланхоличное") : QStringLiteral("Melancholic")},
            {"genre", "neo-classical"},
            {"genre_label", longest ? QStringLiteral("Неоклассика") : QStringLiteral("Neo-classical")},
            {"license_url",
             QStringLiteral(
                 "https://licences.music-service.example.com/tracks/%1/licence-certificate.pdf?lang=ru")
                 .arg(100000 + i)},
            {"is_ready", true},
            {"is_disabled", false},
            {"is_favorite", i % 7 == 0}});
    }
    const QJsonObject company{{"id", 1}, {"name", "Cafe Co"}};
    const QJsonObject location{{"id", 7},
                               {"name", "Cafe"},
                               {"timezone", "Europe/Moscow"},
                               {"is_active", true},
                               {"company", company}};
    const QJsonObject playlist{{"id", 3}, {"mode", "playlist"}, {"name", "Everything"}, {"tracks", tracks}};
    const QByteArray json = QJsonDocument(QJsonObject{{"location", location},
                                                      {"config", QJsonObject{}},
                                                      {"playlist", playlist},
                                                      {"playback_mode", "playlist"}})
                                .toJson(QJsonDocument::Compact);
    // The short form stays as Qt writes it, in plain UTF-8 with bare slashes, so initAnswer(5000)
    // and initAnswer(5000, true) differ in escaping as well as in text length.
    return longest ? escapedAsTheServiceDoes(json) : json;
}

} // namespace

// Qt Test runs each private slot as a test; a slot named like another plus "_data" supplies the
// rows for that other one, which then runs once per row.
class TestApiClient : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before every data row. Without it, a
    // role or server saved by one sign-in would still be there for the next test, and checks such
    // as those of failedSignInStoresNothing would depend on the run order.
    void init() { QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).clear(); }

    void requestHeaders_data() {
        QTest::addColumn<QString>("token"); // "<none>": nothing stored
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("authorization"); // empty: no header
        QTest::newRow("no token") << "<none>"
                                  << "en" << QByteArray();
        QTest::newRow("empty token") << ""
                                     << "en" << QByteArray();
        QTest::newRow("blank token") << "   "
                                     << "ru" << QByteArray();
        QTest::newRow("token, Arabic") << "t0k3n"
                                       << "ar" << QByteArray("Bearer t0k3n");
    }

    void requestHeaders() {
        QFETCH(QString, token);
        QFETCH(QString, locale);
        QFETCH(QByteArray, authorization);
        Fixture f;
        if (token != QLatin1String("<none>")) {
            // Blank tokens are what an older store may hand back; the client must not send them.
            f.tokens->setToken(token.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(token));
        }
        f.api->setLocaleCode(locale);
        // Any call would do, as the headers are common to them; this one is a POST with a JSON
        // body, so Content-Type can be checked too.
        f.server.on("POST", "/api/app/playlist", LoopbackHttpServer::Reply{204, ""});
        runTask(f.api->selectPlaylist(3));

        const auto request = f.server.onlyRequest();
        QCOMPARE(request.header("X-Locale"), locale.toUtf8());
        // English stays as the second choice for texts the service lacks in the chosen language:
        // "ar" gives "ar,en;q=0.8".
        QCOMPARE(request.header("Accept-Language"), locale.toUtf8() + ",en;q=0.8");
        // The expected zone is worked out from the machine running the test, so the test holds in
        // any time zone; "UTC" stands in when the system names none.
        const QByteArray zone = QTimeZone::systemTimeZoneId().trimmed();
        QCOMPARE(request.header("X-Timezone"), zone.isEmpty() ? QByteArray("UTC") : zone);
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Checked apart from the value: an absent header reads as empty, so the comparison below
        // could not tell a missing header from one sent with no value.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(request.header("Authorization"), authorization);
    }

    // Pins method, path and body of each call as the service receives them. A changed key order, a
    // null left out or a number written differently fails here even where the JSON would mean the
    // same.
    void exactBodies() {
        struct Case {
            const char *name;
            std::function<QCoro::Task<void>(ApiClient &)> call;
            QByteArray method;
            QString path;
            QByteArray body; // compared byte for byte (key order matters)
        };
        // Every optional field is filled except the next track's title, which shows that a missing
        // title is still sent, as null.
        PlayerSyncState full;
        full.trackId = 11;
        full.positionSeconds = 42;
        full.volume = 0.5;
        full.isPlaying = true;
        full.currentPlaylistId = 3;
        full.currentTrackTitle = QStringLiteral("Song");
        full.nextTrack = PlayerSyncState::NextTrack{12, std::nullopt};
        // Left at its defaults: the absent track, playlist and title are sent as null and the
        // volume as 1, but `next_track` is left out altogether.
        const PlayerSyncState idle;

        // The lambdas written as coroutines drop the result of the call to fit the common
        // Task<void>. They read `full` and `idle` from their own closure while suspended, so the
        // closure must outlive the run: it sits in this list until runTask is done.
        const QList<Case> cases{
            {"sync with next track",
             [full](ApiClient &a) -> QCoro::Task<void> { co_await a.playerSync(full); }, "POST",
             "/api/player/sync",
             R"({"track_id":11,"position_seconds":42,"volume":0.5,"is_playing":true,"current_playlist_id":3,)"
             R"("current_track_title":"Song","next_track":{"id":12,"title":null}})"},
            {"sync idle", [idle](ApiClient &a) -> QCoro::Task<void> { co_await a.playerSync(idle); }, "POST",
             "/api/player/sync",
             R"({"track_id":null,"position_seconds":0,"volume":1,"is_playing":false,"current_playlist_id":null,)"
             R"("current_track_title":null})"},
            {"no playlist", [](ApiClient &a) { return a.selectPlaylist(std::nullopt); }, "POST",
             "/api/app/playlist", R"({"playlist_id":null})"},
            {"command without payload",
             [](ApiClient &a) { return a.postRemoteCommand(QStringLiteral("pause")); }, "POST",
             "/api/player/remote-commands", R"({"type":"pause"})"},
            {"command with payload",
             [](ApiClient &a) {
                 // The payload is an object of its own nested under "payload"; without one, as in
                 // the "pause" case, the key is left out and not sent as null.
                 QJsonObject payload;
                 payload.insert(QStringLiteral("volume"), 0.25);
                 return a.postRemoteCommand(QStringLiteral("set_volume"), payload);
             },
             "POST", "/api/player/remote-commands", R"({"type":"set_volume","payload":{"volume":0.25}})"},
            {"ack",
             [](ApiClient &a) {
                 return a.ackRemoteCommands({4, 5});
             },
             "POST", "/api/player/remote-commands/ack", R"({"ids":[4,5]})"},
            {"heartbeat", [](ApiClient &a) { return a.heartbeat(QStringLiteral("finished"), 9); }, "POST",
             "/api/player/heartbeat", R"({"status":"finished","track_id":9})"},
            {"reorder",
             [](ApiClient &a) {
                 return a.reorderPlaylistTracks(2, {3, 1, 2});
             },
             "POST", "/api/app/playlist-tracks/reorder", R"({"playlist_id":2,"track_ids":[3,1,2]})"},
            {"favourite", [](ApiClient &a) { return a.setTrackFavorite(8, false); }, "POST",
             "/api/app/controller/tracks/favorite", R"({"is_favorite":false,"track_id":8})"},
            {"member password",
             [](ApiClient &a) { return a.controllerUpdateMemberPassword(6, QStringLiteral("s3cret!")); },
             "POST", "/api/app/controller/users/6/password", R"({"password":"s3cret!"})"},
            {"delete playlist", [](ApiClient &a) { return a.controllerDeletePlaylist(2); }, "DELETE",
             "/api/app/controller/playlists/2", ""},
            {"feedback",
             [](ApiClient &a) -> QCoro::Task<void> {
                 // The form has no language field, yet the body carries one: the client adds its
                 // own locale, which is "en" here because this fixture never sets another.
                 co_await a.sendFeedback(QStringLiteral("a@b.c"), QStringLiteral("Hi"),
                                         QStringLiteral("Ann"));
             },
             "POST", "/api/feedback", R"({"name":"Ann","email":"a@b.c","message":"Hi","locale":"en"})"},
        };

        for (const Case &c : cases) {
            // A new fixture for each case, so the count of one request below covers this call
            // alone. Since a failed QVERIFY2 ends the whole test, the cases after it do not run;
            // the name in the message tells which one stopped it.
            Fixture f;
            // An empty object is enough of an answer for each of these calls; what is made of real
            // answers is tested further down.
            f.server.setFallback([](const LoopbackHttpServer::Request &) {
                return LoopbackHttpServer::Reply{200, "{}"};
            });
            runTask(c.call(*f.api));
            QVERIFY2(f.server.requests().size() == 1, c.name);
            const auto request = f.server.requests().first();
            QVERIFY2(request.method == c.method, c.name);
            QVERIFY2(request.path == c.path, c.name);
            // Plain QJsonObject bodies come out in Qt's (sorted) order; ordered ones as built.
            QVERIFY2(request.body == c.body, qPrintable(QStringLiteral("%1: %2").arg(
                                                 QLatin1String(c.name), QString::fromUtf8(request.body))));
        }
    }

    // With no ids there is nothing to acknowledge, so the call finishes without a request. No
    // reply is scripted for the same reason.
    void emptyAckSendsNothing() {
        Fixture f;
        runTask(f.api->ackRemoteCommands({}));
        QVERIFY(f.server.requests().isEmpty());
    }

    // Creates a playlist with every field of the form set, then updates it with the optional ones
    // removed, and compares the two raw bodies.
    void playlistFormIsMultipart() {
        Fixture f;
        f.server.setFallback([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Reply{200, R"({"playlist":{"id":4,"name":"Evening","tracks":[]}})"};
        });
        PlaylistForm form;
        form.name = QStringLiteral("Evening");
        form.useInAutoPlayback = true;
        form.sortIndex = 2;
        // The bytes are not a real picture. The first is no valid UTF-8 on its own, so treating
        // the cover as text on the way would change it and fail the check on the body.
        form.cover = PlaylistForm::Cover{QByteArray("\x89PNG-bytes"), QStringLiteral("cover.png")};
        const PlaylistPayload created = runTask(f.api->controllerCreatePlaylist(form));
        QCOMPARE(created.id, 4);

        // The cover and the sort index are optional and now absent, so they must vanish from the
        // body. The flag below is a plain bool, so false has to be sent as "0": leaving it out
        // would not tell the service to switch it off.
        form.cover.reset();
        form.sortIndex.reset();
        form.useInAutoPlayback = false;
        runTask(f.api->controllerUpdatePlaylist(4, form));

        const auto create = f.server.requests().at(0);
        QCOMPARE(create.method, QByteArray("POST"));
        QCOMPARE(create.path, QStringLiteral("/api/app/controller/playlists"));
        const QByteArray type = create.header("Content-Type");
        QVERIFY(type.startsWith("multipart/form-data; boundary="));
        // Everything after the first "=" is taken as the boundary, which therefore has to be sent
        // unquoted: the delimiter lines in the body never carry quotes.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        QVERIFY(create.body.contains("--" + boundary));
        // A part is its headers, an empty line, then the value; matching the line breaks too
        // proves that the value belongs to this name and has nothing added.
        QVERIFY(create.body.contains("name=\"name\"\r\n\r\nEvening\r\n"));
        QVERIFY(create.body.contains("name=\"use_in_auto_playback\"\r\n\r\n1\r\n"));
        QVERIFY(create.body.contains("name=\"sort_index\"\r\n\r\n2\r\n"));
        QVERIFY(create.body.contains("name=\"cover\"; filename=\"cover.png\""));
        QVERIFY(create.body.contains("Content-Type: image/png"));
        QVERIFY(create.body.contains("\x89PNG-bytes"));

        const auto update = f.server.requests().at(1);
        QCOMPARE(update.method, QByteArray("PUT"));
        QCOMPARE(update.path, QStringLiteral("/api/app/controller/playlists/4"));
        QVERIFY(update.body.contains("name=\"use_in_auto_playback\"\r\n\r\n0\r\n"));
        QVERIFY(!update.body.contains("sort_index"));
        QVERIFY(!update.body.contains("cover"));
    }

    // The text is made of characters with a meaning in a query: "+", "&", "=", "#" and a literal
    // "%20" that must not turn into a space, plus a non-ASCII letter.
    void searchTextArrivesUnchanged() {
        Fixture f;
        const QString text = QStringLiteral("a+b & c=d ü %20#");
        // The bare string among the tracks is skipped, so one track comes back and not an error.
        f.server.on("GET", "/api/app/controller/tracks/search",
                    LoopbackHttpServer::Reply{200, R"({"tracks":[{"id":1,"title":"x"},"skip"]})"});
        const auto tracks = runTask(f.api->controllerSearchTracks(5, text));
        QCOMPARE(tracks.size(), 1);
        const auto query = f.server.onlyRequest().query;
        QCOMPARE(query.queryItemValue(QStringLiteral("playlist_id")), QStringLiteral("5"));
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
        // QUrlQuery does not read "+" as a space, so the comparison above would pass with a bare
        // one too. Servers that decode form queries do read it as a space, hence the check that it
        // travels as %2B.
        QVERIFY(query.query(QUrl::FullyEncoded).contains(QLatin1String("a%2Bb")));
    }

    // Shows which calls put up with a malformed answer and which refuse it. Remote state, users
    // and commands fall back to nothing or skip the bad entry; the autoplay catalogue, the track
    // search and the init payload throw PayloadFormatError.
    void answersAreReadTolerantlyOrStrictly() {
        Fixture f;
        // A list where an object belongs: read as no state at all, the same as if none had been
        // given.
        f.server.on("GET", "/api/player/remote-state", LoopbackHttpServer::Reply{200, R"({"state":[1]})"});
        f.server.on("GET", "/api/app/controller/location-users", LoopbackHttpServer::Reply{200, R"({})"});
        f.server.on("GET", "/api/player/remote-commands/pending",
                    LoopbackHttpServer::Reply{
                        200, R"({"commands":[{"id":1,"type":"pause"},3,{"id":2,"type":"resume"}]})"});
        // Well formed but empty, and still refused: for the autoplay catalogue a list without
        // tracks counts as a format error.
        f.server.on("GET", "/api/app/autoplay-tracks", LoopbackHttpServer::Reply{200, R"({"tracks":[]})"});
        f.server.on("GET", "/api/app/controller/tracks/search",
                    LoopbackHttpServer::Reply{200, R"({"tracks":{}})"});
        // Status 200 with no body: success by status, but nothing to build the init payload from.
        f.server.on("GET", "/api/app/init", LoopbackHttpServer::Reply{200, ""});
        f.server.on("POST", "/api/feedback", LoopbackHttpServer::Reply{200, R"({"ok":true})"});

        QCOMPARE(runTask(f.api->fetchRemoteState()), std::nullopt);
        QVERIFY(runTask(f.api->fetchControllerLocationUsers()).isEmpty());
        const auto commands = runTask(f.api->fetchPendingRemoteCommands());
        // Three entries came, and the number 3 between the two objects is dropped. The order of
        // the others is kept, so "resume" is at index 1.
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands[1].value(QStringLiteral("type")).toString(), QStringLiteral("resume"));
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError, runTask(f.api->fetchAutoplayTracksCatalog()));
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError,
                                 runTask(f.api->controllerSearchTracks(1, QStringLiteral("x"))));
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError, runTask(f.api->init()));
        // The answer holds no message of its own, so the caller gets the client's default text.
        QCOMPARE(
            runTask(f.api->sendFeedback(QStringLiteral("a@b.c"), QStringLiteral("m"), QStringLiteral("n"))),
            QStringLiteral("Message sent successfully."));
    }

    void unauthorizedMatrix_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("clears");
        QTest::addColumn<int>("callbacks");
        // A 401 at sign-in means wrong credentials and not an expired session, so an existing
        // token and role stay and nobody is told.
        QTest::newRow("sign-in") << "/api/auth/login" << false << 0;
        // Signing out ends the session anyway: the stores are cleared, but the callback, which
        // announces a session lost unexpectedly, is not called.
        QTest::newRow("sign-out") << "/api/auth/logout" << true << 0;
        // Two callbacks because the test makes two calls here, with the token put back in between:
        // the notice must not be limited to the first 401.
        QTest::newRow("any other") << "/api/app/init" << true << 2;
    }

    void unauthorizedMatrix() {
        QFETCH(QString, path);
        QFETCH(bool, clears);
        QFETCH(int, callbacks);
        Fixture f;
        f.tokens->setToken(QStringLiteral("tok"));
        AppRoleStore::write(QStringLiteral("player"));
        int calls = 0;
        // A check that fails in here only leaves the lambda, before the count goes up, so the
        // comparison of `calls` at the end fails as well.
        f.api->onUnauthorized = [&] {
            // The sign-in is already gone when the callback runs.
            QVERIFY(!f.tokens->token());
            ++calls;
        };
        f.server.setFallback([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Reply{401, R"({"message":"Unauthenticated."})"};
        });

        auto callOnce = [&] {
            HttpRequest request;
            request.method = path.contains(QLatin1String("init")) ? "GET" : "POST";
            // The HTTP client's base address already ends in "/api", so "/api/app/init" is asked
            // for as "/app/init".
            request.path = path.mid(4); // without "/api"
            try {
                // Goes through the HTTP client directly, so the 401 handling is tested by path
                // alone, without what the single API methods add to it.
                runTask(f.api->http()->send(request));
                QFAIL("a 401 must fail");
            } catch (const ApiException &error) {
                QCOMPARE(error.statusCode(), 401);
                QCOMPARE(error.kind(), ApiException::Kind::BadResponse);
            }
        };
        callOnce();
        if (callbacks > 1) {
            // The first 401 has removed the token; without a new one the second call would go out
            // signed in as nobody, and that is a different case.
            f.tokens->setToken(QStringLiteral("tok"));
            callOnce();
        }
        QCOMPARE(!f.tokens->token().has_value(), clears);
        QCOMPARE(!AppRoleStore::read().has_value(), clears);
        QCOMPARE(calls, callbacks);
    }

    // Signing out locally must not depend on the server, so a 500 is swallowed: runTask returning
    // without an exception is the test, and the path shows that the request was really made.
    void revokeNeverFails() {
        Fixture f;
        f.server.setFallback([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Reply{500, "oops"};
        });
        runTask(f.api->revokeTokenOnServer());
        QCOMPARE(f.server.onlyRequest().path, QStringLiteral("/api/auth/logout"));
    }

    void activeServerChangesTheBase() {
        LoopbackHttpServer other;
        Fixture f;
        AppServerProfile profile;
        profile.id = QStringLiteral("other");
        // Blanks around the address and a slash at its end, as typed by hand, must be removed
        // before paths are joined to it.
        profile.apiBaseUrl = QStringLiteral("  ") + other.origin() + QStringLiteral("/ ");
        f.api->setActiveServer(profile);
        // Setting the server on the client also changes the process-wide choice that
        // activeServer() returns.
        QCOMPARE(activeServer()->id, QStringLiteral("other"));
        other.setFallback([](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Reply{200, "{}"};
        });
        runTask(f.api->heartbeat(QStringLiteral("playing"), 1));
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(other.onlyRequest().path, QStringLiteral("/api/player/heartbeat"));
    }

    // Follows one session from sign-in to sign-out: the login must leave the token, the role and
    // the server it was made at, and the logout must remove the token and the role.
    void signInStoresTokenRoleAndServer() {
        Fixture f;
        f.server.on("POST", "/api/auth/login",
                    LoopbackHttpServer::Reply{200, R"({"token":"new-token","app_role":"controller"})"});
        AuthRepositoryImpl auth(f.api.get());
        runTask(auth.login(LoginAppRole::Controller, QStringLiteral("staff"), QStringLiteral("pw")));
        QCOMPARE(f.tokens->token(), QStringLiteral("new-token"));
        QCOMPARE(AppRoleStore::read(), QStringLiteral("controller"));
        // "local" is the id the fixture gave its profile; the server is saved by the sign-in and
        // not by setActiveServer, as failedSignInStoresNothing shows.
        QCOMPARE(ServerSessionStore::readSaved()->id, QStringLiteral("local"));
        QVERIFY(runTask(auth.hasToken()));
        QCOMPARE(compact(f.server.onlyRequest().body),
                 QByteArray(R"({"app_role":"controller","login":"staff","password":"pw"})"));

        f.server.on("POST", "/api/auth/logout", LoopbackHttpServer::Reply{204, ""});
        runTask(auth.logout());
        QVERIFY(!runTask(auth.hasToken()));
        QVERIFY(!AppRoleStore::read());
        // The logout request still carries the token, so it has to be sent before the store is
        // cleared: in the other order the service could not tell which session to end.
        QCOMPARE(f.server.requests().last().header("Authorization"), QByteArray("Bearer new-token"));
    }

    void failedSignInStoresNothing() {
        Fixture f;
        f.server.on("POST", "/api/auth/login",
                    LoopbackHttpServer::Reply{
                        422, R"({"message":"bad","errors":{"login":["Wrong login or password."]}})"});
        AuthRepositoryImpl auth(f.api.get());
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(auth.login(LoginAppRole::Player, QStringLiteral("x"),
                                                                  QStringLiteral("y"))));
        QVERIFY(!f.tokens->token());
        QVERIFY(!AppRoleStore::read());
        // The fixture has already made a server active, so this also proves that activating one
        // does not save it.
        QVERIFY(!ServerSessionStore::readSaved());
    }

    // One call that succeeds and one that fails give the two shapes of log output: an arrow out
    // and an arrow back, or a cross with the error and the server's answer.
    void exchangesAreLoggedWithoutSecrets() {
        Fixture f;
        f.tokens->setToken(QStringLiteral("very-secret-token"));
        f.server.on(
            "GET", "/api/app/init",
            LoopbackHttpServer::Reply{422, R"({"message":"Nope.","errors":{"x":["Field x is wrong."]}})"});
        f.server.on("POST", "/api/player/heartbeat", LoopbackHttpServer::Reply{200, "{}"});
        CapturedLog log("orvanta.api");
        runTask(f.api->heartbeat(QStringLiteral("playing"), 1));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(f.api->init()));
        const QStringList &lines = log.lines();

        const QString origin = f.server.origin();
        // value() gives an empty string for an index past the end, so a missing line shows up as a
        // failed comparison and not as a crash.
        QCOMPARE(lines.value(0), QStringLiteral("🌐 → POST %1/api/player/heartbeat").arg(origin));
        QVERIFY2(QRegularExpression(QStringLiteral("^🌐 ← 200 /api/player/heartbeat · \\d+ms$"))
                     .match(lines.value(1))
                     .hasMatch(),
                 qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2), QStringLiteral("🌐 → GET %1/api/app/init").arg(origin));
        // The line ends with the message of the field, "Field x is wrong.", which says more than
        // the general "Nope.". The duration varies from run to run, so it is matched by pattern.
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "^🌐 ✗ 422 /api/app/init · \\d+ms · type=badResponse · .+ · Field x is wrong\\.$"))
                     .match(lines.value(3))
                     .hasMatch(),
                 qPrintable(lines.value(3)));
        // The server's answer follows on its own line, indented JSON.
        QCOMPARE(lines.value(4), QStringLiteral("↳ {"));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("very-secret-token")));
    }

    void failureKinds() {
        // Connection refused: no response, the client's own message.
        quint16 closedPort = 0;
        {
            // Listens just long enough to be given a port and closes at the end of this block.
            // Nothing listens there afterwards, so connecting to it is refused at once.
            LoopbackHttpServer gone;
            closedPort = gone.port();
        }
        HttpClient refused(
            HttpClientOptions{.baseUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(closedPort)});
        try {
            runTask(refused.get(QStringLiteral("/x")));
            QFAIL("must fail");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::ConnectionError);
            // No answer arrived, so there is no response to hand over; callers must check for one
            // before reading a status or a body.
            QVERIFY(!error.response());
            QVERIFY(!error.message().isEmpty());
        }

        // Receive time-out: the server takes longer than allowed to answer.
        LoopbackHttpServer slow;
        // Answers after 1,500 ms, five times the 300 ms the client below waits for. The connection
        // itself is made at once, so the connect time-out plays no part.
        slow.on("GET", "/api/slow", LoopbackHttpServer::Reply{200, "{}", "application/json", 1500});
        HttpClientOptions options{.baseUrl = slow.origin() + QStringLiteral("/api"),
                                  .connectTimeout = 1000ms,
                                  .receiveTimeout = 300ms};
        HttpClient impatient(options);
        try {
            runTask(impatient.get(QStringLiteral("/slow")));
            QFAIL("must time out");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::ReceiveTimeout);
        }

        // Statuses outside 200..299 carry the decoded body; a non-JSON body comes as text.
        slow.on("GET", "/api/teapot", LoopbackHttpServer::Reply{418, "short and stout", "text/plain"});
        // Uses the impatient client again: this reply has no delay, so the 300 ms are enough and
        // only the status makes it fail.
        try {
            runTask(impatient.get(QStringLiteral("/teapot")));
            QFAIL("must fail");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::BadResponse);
            QCOMPARE(error.statusCode(), 418);
            QCOMPARE(error.response()->data.toString(), QStringLiteral("short and stout"));
        }
    }

    // Qt copies every raw header and the body into a redirected request, whatever its host: a
    // redirect is followed only on the client's own origin, and only for a request without a body.
    void redirectsStayOnTheOrigin_data() {
        // The rows cross two requests with two targets; of the four only the GET on its own origin
        // is followed. The sign-in is refused even at home, because following a 307 would send its
        // body, with the password, a second time.
        QTest::addColumn<QByteArray>("method"); // GET: the init payload, signed in; POST: the sign-in
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("followed");
        QTest::newRow("302 of GET /app/init to another origin") << QByteArray("GET") << 302 << false << false;
        QTest::newRow("307 of the sign-in to another origin") << QByteArray("POST") << 307 << false << false;
        QTest::newRow("302 of GET /app/init on its origin") << QByteArray("GET") << 302 << true << true;
        QTest::newRow("307 of the sign-in on its origin") << QByteArray("POST") << 307 << true << false;
    }

    void redirectsStayOnTheOrigin() {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, followed);
        Fixture f;
        const bool signIn = method == "POST";
        if (!signIn) {
            f.tokens->setToken(QStringLiteral("issued-token"));
        }
        LoopbackHttpServer elsewhere;
        // Where the redirect points. `elsewhere` runs in each row, but differs from `f.server` by
        // its port alone, which is enough to make it another origin.
        LoopbackHttpServer &target = sameOrigin ? f.server : elsewhere;
        const QString from = signIn ? QStringLiteral("/api/auth/login") : QStringLiteral("/api/app/init");
        // "/api/app/init" becomes "/api/moved/app/init": a path of its own, so requestsTo(to)
        // counts only those that came through the redirect.
        const QString to = QStringLiteral("/api/moved") + from.mid(4);
        LoopbackHttpServer::Reply redirect{status, "", "text/html"};
        redirect.headers = {{"Location", (target.origin() + to).toUtf8()}};
        f.server.on(method, from, redirect);
        // The target has a complete, valid answer ready. If the client did follow, the call would
        // succeed and `failure` stay empty, so a wrongly followed redirect cannot pass as some
        // other error.
        target.on(
            method, to,
            LoopbackHttpServer::Reply{200, signIn ? R"({"token":"t","app_role":"player"})" : initAnswer()});
        CapturedLog log("orvanta.api");

        // Kept and judged later, since whether a failure is right depends on the row, and the
        // requests at the target are examined first in either case.
        std::optional<ApiException> failure;
        try {
            if (signIn) {
                runTask(
                    f.api->login(LoginAppRole::Player, QStringLiteral("venue"), QStringLiteral("pass-w0rd")));
            } else {
                runTask(f.api->init());
            }
        } catch (const ApiException &error) {
            failure = error;
        }

        // Checked ahead of the outcome, so that a token or body that got through is reported as
        // such and not merely as a redirect that was followed.
        const QList<LoopbackHttpServer::Request> arrived = target.requestsTo(to);
        for (const LoopbackHttpServer::Request &request : arrived) {
            QVERIFY2(sameOrigin || !request.hasHeader("Authorization"), "the token reached another origin");
            QVERIFY2(request.body.isEmpty(), qPrintable("the body was sent again: " + request.body));
        }
        if (followed) {
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
            QCOMPARE(arrived.size(), 1);
            // On its own origin the token must survive the redirect, or the moved address would
            // answer as to a stranger.
            QCOMPARE(arrived.first().header("Authorization"), QByteArray("Bearer issued-token"));
            return;
        }
        QVERIFY2(failure, "the redirect was followed");
        QVERIFY(arrived.isEmpty());
        // A refused redirect is reported as a connection error and not as a bad response, although
        // a 302 or 307 did arrive.
        QCOMPARE(failure->kind(), ApiException::Kind::ConnectionError);
        // The dash is where the log puts the status of an answer, as in "✗ 422"; a refused
        // redirect has none to show. Exactly one such line may appear, and it has to say that a
        // redirect was the reason.
        const QStringList refused = log.matching(QStringLiteral("✗ — ") + from);
        QVERIFY2(refused.size() == 1 && refused.first().contains(QLatin1String("redirect")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        // For another origin the log also names where the redirect led, which a maintainer needs
        // to find the misconfigured server.
        if (!sameOrigin) {
            QVERIFY2(refused.first().contains(elsewhere.origin()), qPrintable(refused.first()));
        }
    }

    // The token goes only to the origin that issued it: the server signed in at, which the
    // sign-in saves with it.
    void theTokenStaysWithItsOrigin_data() {
        QTest::addColumn<bool>("savedAtHome");   // an earlier run signed in at `home`
        QTest::addColumn<bool>("runsElsewhere"); // this run's server (given for the run) is `elsewhere`
        QTest::addColumn<bool>("signsInElsewhere");
        QTest::addColumn<QString>(
            "request"); // "heartbeat", or a GET of an absolute URL at "home" or "elsewhere"
        QTest::addColumn<QByteArray>("authorization"); // at the server the request went to; empty: none
        QTest::newRow("an absolute URL on another origin")
            << false << false << false << "elsewhere" << QByteArray();
        // Nothing is saved in this row: the token then counts as belonging to the active server,
        // so an absolute address there gets it.
        QTest::newRow("an absolute URL on its own origin")
            << false << false << false << "home" << QByteArray("Bearer issued");
        QTest::newRow("the run's server is not the one signed in at")
            << true << true << false << "heartbeat" << QByteArray();
        // The new sign-in replaces both the token and the saved server, so "fresh" goes to the
        // server that "issued" was withheld from in the row above.
        QTest::newRow("signed in again at the run's server")
            << true << true << true << "heartbeat" << QByteArray("Bearer fresh");
        QTest::newRow("the server signed in at")
            << true << false << false << "heartbeat" << QByteArray("Bearer issued");
    }

    void theTokenStaysWithItsOrigin() {
        QFETCH(bool, savedAtHome);
        QFETCH(bool, runsElsewhere);
        QFETCH(bool, signsInElsewhere);
        QFETCH(QString, request);
        QFETCH(QByteArray, authorization);
        LoopbackHttpServer home;
        LoopbackHttpServer elsewhere;
        for (LoopbackHttpServer *server : {&home, &elsewhere}) {
            // Both servers answer every request with a valid sign-in, which the heartbeat and the
            // plain GET also accept; only the header received tells the rows apart.
            server->setFallback([](const LoopbackHttpServer::Request &) {
                return LoopbackHttpServer::Reply{200, R"({"token":"fresh","app_role":"player"})"};
            });
        }
        // Done before the client exists, as it would be at the start of a later run: the settings
        // already name the server that issued the stored token.
        if (savedAtHome) {
            ServerSessionStore::save(profileAt(home));
        }
        // Built without the fixture, because the token has to be in the store from the start and
        // the active server depends on the row.
        ApiClient api(std::make_unique<MemoryTokenStore>(QStringLiteral("issued")));
        api.setActiveServer(profileAt(runsElsewhere ? elsewhere : home));
        if (signsInElsewhere) {
            AuthRepositoryImpl auth(&api);
            runTask(auth.login(LoginAppRole::Player, QStringLiteral("venue"), QStringLiteral("pw")));
        }
        // The server whose requests are checked. A heartbeat goes to the active server, so to
        // `home` unless the run is elsewhere; otherwise the row names the server itself.
        const LoopbackHttpServer &target =
            request == QLatin1String("home") || (request == QLatin1String("heartbeat") && !runsElsewhere)
                ? home
                : elsewhere;
        if (request == QLatin1String("heartbeat")) {
            runTask(api.heartbeat(QStringLiteral("playing"), 1));
        } else {
            runTask(api.http()->get(target.origin() + QStringLiteral("/api/x")));
        }
        QVERIFY(!target.requests().isEmpty());
        // The last request, because in the row that signs in again the login reached the same
        // server first, before there was a fresh token to send.
        QCOMPARE(target.requests().last().header("Authorization"), authorization);
    }

    // Every exchange ends by its whole deadline and holds no more of a body than its cap, whatever
    // the server does: the time-outs between bytes alone let a trickle go on for ever.
    void exchangesAreBounded_data() {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        // An int and not the enum, so that -1 can mark the rows that must succeed.
        QTest::addColumn<int>("kind"); // -1: succeeds
        const int receiveTimeout = static_cast<int>(ApiException::Kind::ReceiveTimeout);
        const int badResponse = static_cast<int>(ApiException::Kind::BadResponse);

        // Thirty bytes at 300 ms each. The gaps stay below the client's receive time-out of 1,000
        // ms, so that one never fires, and only the deadline of 2,000 ms can end the exchange.
        LoopbackHttpServer::Reply trickle{200, R"({"servers":[],"note":"slowly"})"}; // 9 s at 300 ms a byte
        trickle.trickleMs = 300;
        QTest::newRow("one byte every 300 ms: the deadline ends it") << trickle << receiveTimeout;
        // Seven bytes at 100 ms each take about 0.7 s: slow delivery alone is no error while the
        // whole stays within the deadline.
        LoopbackHttpServer::Reply quick{200, R"({"a":1})"};
        quick.trickleMs = 100;
        QTest::newRow("a trickle done within the deadline") << quick << -1;

        LoopbackHttpServer::Reply endless{200, QByteArray(64 * 1024, 'x')};
        endless.endless = true;
        QTest::newRow("an endless body") << endless << badResponse;
        // The same body, now announced as 1 GiB: a length known to be too large must give the same
        // error as one found out while reading.
        endless.announcedLength = qint64(1) << 30;
        QTest::newRow("an endless body announced beyond the cap") << endless << badResponse;
        // A JSON string of 65,534 letters and two quotes makes 65,536 bytes, exactly the cap,
        // which is still allowed. The next row adds one blank, harmless to the JSON, so only the
        // size can make it fail.
        const QByteArray atCap = '"' + QByteArray(kCap - 2, 'x') + '"';
        QTest::newRow("a body at the cap") << LoopbackHttpServer::Reply{200, atCap} << -1;
        QTest::newRow("a body one byte over the cap")
            << LoopbackHttpServer::Reply{200, atCap + ' '} << badResponse;
    }

    void exchangesAreBounded() {
        QFETCH(LoopbackHttpServer::Reply, reply);
        QFETCH(int, kind);
        LoopbackHttpServer server;
        server.on("GET", "/api/x", reply);
        HttpClient client(HttpClientOptions{.baseUrl = server.origin() + QStringLiteral("/api"),
                                            .connectTimeout = 1000ms,
                                            .receiveTimeout = 1000ms,
                                            .deadline = 2000ms,
                                            .maxBodyBytes = kCap});

        QElapsedTimer clock;
        clock.start();
        try {
            const HttpResponse response = runTask(client.get(QStringLiteral("/x")));
            QVERIFY2(kind < 0, "the exchange must fail");
            QCOMPARE(response.statusCode, 200);
        } catch (const ApiException &error) {
            QVERIFY2(kind >= 0, qPrintable(error.message()));
            QCOMPARE(error.kind(), static_cast<ApiException::Kind>(kind));
            // The deadline shares its error kind with the receive time-out, so the elapsed time
            // has to tell them apart: 1,900 ms allows 100 ms of timer slack below the deadline,
            // and 6,000 ms is well short of the 9 s the trickle needs.
            if (error.kind() == ApiException::Kind::ReceiveTimeout) {
                // Ended by the deadline: not before it, long before the trickle would have.
                QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 6000,
                         qPrintable(QString::number(clock.elapsed())));
            } else {
                QVERIFY2(error.message().contains(QString::number(kCap)), qPrintable(error.message()));
                // What was read up to the cap is dropped: the caller gets no partial body that
                // could be taken for an answer.
                QVERIFY(!error.response());
            }
        }
        qInfo("%s after %lld ms", QTest::currentDataTag(), clock.elapsed());
    }

    // The service's limits: 20 s to connect, 60 s for the whole exchange, and a body of 8 MiB.
    void limitsAreThoseOfTheService() {
        Fixture f;
        const HttpClientOptions &options = f.api->http()->options();
        QCOMPARE(options.connectTimeout, std::optional(std::chrono::milliseconds(20000)));
        QCOMPARE(options.deadline, std::optional(std::chrono::milliseconds(60000)));
        // Left unset on purpose of the limits above: a slow answer or upload may pause as long as
        // it likes within the 60 s of the whole exchange.
        QCOMPARE(options.receiveTimeout, std::nullopt);
        QCOMPARE(options.sendTimeout, std::nullopt);
        QCOMPARE(options.maxBodyBytes, std::optional<qint64>(8 * 1024 * 1024));
    }

    // The cap leaves room for the largest init payload a venue sends: 5,000 tracks, every text at
    // its longest plausible, in Cyrillic and escaped as the service does.
    void aFullInitPayloadFitsTheCap() {
        Fixture f;
        // 5,000 tracks in the long form of initAnswer. The client here keeps its default limits,
        // so init() returning at all proves that the body stayed under 8,388,608 bytes.
        const QByteArray longest = initAnswer(5000, true);
        f.server.on("GET", "/api/app/init", LoopbackHttpServer::Reply{200, longest});
        const InitResponse init = runTask(f.api->init());
        QCOMPARE(init.playlist->tracks.size(), 5000);
        QCOMPARE(init.playlist->tracks.first().title.left(7), QStringLiteral("Ночная "));
        // Logged to show how much room is left: when fields are added to a track, extend
        // initAnswer and compare the first number with the cap.
        qInfo("5,000-track init payload: %lld bytes at its longest, %lld bytes with short English texts",
              qint64(longest.size()), qint64(initAnswer(5000).size()));
    }

    // An endless body fails at the cap: the reply is cut as soon as the bytes pass it.
    void anEndlessBodyEndsAtTheCap() {
        Fixture f;
        LoopbackHttpServer::Reply endless{200, QByteArray(64 * 1024, '[')};
        endless.endless = true;
        f.server.on("GET", "/api/app/init", endless);
        // The peak is only logged, not checked, as it covers the whole process and can already be
        // high from earlier tests.
        const qint64 peakBefore = peakMemoryKiB();
        try {
            // A limit well below the client's 60 s deadline: should the cap not work, the test
            // ends after 10 s and not after a minute.
            runTask(f.api->init(), 10s);
            QFAIL("an endless body cannot be read");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(), ApiException::Kind::BadResponse);
            QCOMPARE(error.message(), QStringLiteral("The answer is larger than 8388608 bytes."));
        }
        const qint64 sent = f.server.endlessBytesSent();
        qInfo("endless body: cut after %lld bytes sent; peak memory (VmHWM) %lld KiB before, %lld KiB after",
              sent, peakBefore, peakMemoryKiB());
        // The server may have sent more than the client read, since data also waits in the socket
        // buffers of both ends. Hence a bound of three times the cap, 25,165,824 bytes, and not
        // the cap itself.
        QVERIFY2(sent < 3 * 8 * 1024 * 1024, qPrintable(QString::number(sent)));
    }

    void certificatesAreVerified_data() {
        QTest::addColumn<bool>("trusted");
        // The two rows differ in trust alone. The second is the control: it shows that certificate
        // and server work, so the refusal in the first comes from verification.
        QTest::newRow("self-signed, trusted by nobody") << false;
        QTest::newRow("the same, once trusted") << true; // the server itself works
    }

    // Certificate errors are never ignored: a TLS server whose certificate nobody vouches for is
    // refused during the handshake, so no request (nor its token) ever reaches it.
    void certificatesAreVerified() {
        QFETCH(bool, trusted);
        const SelfSignedTls tls = makeSelfSignedTls();
        // The certificate is made at run time with the openssl tool; where that fails, the test
        // stops here and not with a misleading handshake error.
        QVERIFY2(!tls.certificate.isNull(), "openssl could not make a certificate");
        QSslServer server;
        server.setSslConfiguration(tls.server);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Declared outside the `if` so that the trust lasts until the end of the test; it is
        // filled only in the trusted row and withdrawn when it goes out of scope.
        std::optional<TrustedForScope> trust;
        if (trusted) {
            trust.emplace(tls.certificate);
        }
        // A client that skipped verification would get no answer: the time-out ends the wait.
        HttpClient client(
            HttpClientOptions{.baseUrl = QStringLiteral("https://127.0.0.1:%1/api").arg(server.serverPort()),
                              .connectTimeout = 10000ms,
                              .receiveTimeout = 2000ms});
        try {
            // Nothing ever reads from the accepted connection, so even the trusted client gets no
            // answer and ends with the receive time-out after 2 s. That error is its sign of a
            // completed handshake.
            runTask(client.get(QStringLiteral("/app/init")));
            QFAIL("the server never answers");
        } catch (const ApiException &error) {
            QCOMPARE(error.kind(),
                     trusted ? ApiException::Kind::ReceiveTimeout : ApiException::Kind::BadCertificate);
        }
        // QSslServer queues a connection only once its handshake is complete, so an empty queue
        // means that the client broke off before it could send a request.
        QCOMPARE(server.hasPendingConnections(), trusted);
    }
};

// Qt Test keeps column values by their metatype; this declares the one needed for the `reply`
// column of exchangesAreBounded.
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
