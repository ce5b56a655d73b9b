/*
 * Checks how app server profiles are read from JSON, fetched as a catalogue over HTTP, and chosen
 * at startup. JSON text becomes a profile through fromJson; bootstrap turns a loopback server's
 * answer into a list of profiles, or into the embedded list when the answer is no use;
 * resolveForStartup then weighs such a list against the profile saved in the preference store and
 * an origin given for the run. The tests share that one stored preference, so it is cleared before
 * each run, and a test that needs a saved profile stores it before resolving.
 */
#include "core/preference_store.h"
#include "data/app_server_directory.h"
#include "data/server_session_store.h"
#include "domain/entities/payload_format_error.h"
#include "loopback_http_server.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using test_support::runTask;

namespace {

// Text that is malformed or not a JSON object gives an empty object without an error, so a typo in
// test data shows up as a profile full of defaults, with the id "unknown".
QJsonObject object(const QByteArray &text) {
    return QJsonDocument::fromJson(text).object();
}

// Both values go into the JSON unescaped, so they must hold no quotes or backslashes. Fields not
// given here take the defaults of fromJson, such as port 443 and scheme https.
AppServerProfile profile(const QString &id, const QString &base) {
    return AppServerProfile::fromJson(
        object(QStringLiteral(R"({"id":"%1","api_base_url":"%2"})").arg(id, base).toUtf8()));
}

} // namespace

// QTest runs each private slot as a test and takes the rows for a slot X from X_data, so the two
// names must stay in step.
class TestServerProfiles : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before every test function and every data row, so a profile saved by one
    // row cannot sway the next. The key must match the one ServerSessionStore reads.
    void init() { PreferenceStore::remove(QStringLiteral("app_server_profile_json")); }

    void readsProfiles_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("port");

        QTest::newRow("blanks and one trailing slash")
            << QByteArray(R"({"id":"a","name":"A","api_base_url":"  https:\/\/x.example/  "})") << "a"
            << "A"
            << "https://x.example" << 443;
        QTest::newRow("two trailing slashes lose one")
            << QByteArray(R"({"id":"a","api_base_url":"https:\/\/x.example\/\/"})") << "a"
            << "a"
            << "https://x.example/" << 443;
        QTest::newRow("no name shows id") << QByteArray(R"({"id":"eu"})") << "eu"
                                          << "eu"
                                          << "" << 443;
        // The name falls back to the id given in the JSON, not to the defaulted one: with neither
        // present the id reads "unknown" but the name reads "Server".
        QTest::newRow("no id, no name") << QByteArray(R"({})") << "unknown"
                                        << "Server"
                                        << "" << 443;
        // 443.9 must give 443, which rules out rounding to 444. As 443 is also the default, the
        // 6001.5 in writesAllKeysInOrder is what shows that the fraction alone is dropped.
        QTest::newRow("real port truncated") << QByteArray(R"({"id":"a","realtime_port":443.9})") << "a"
                                             << "a"
                                             << "" << 443;
        QTest::newRow("integer port") << QByteArray(R"({"id":"a","realtime_port":6001})") << "a"
                                      << "a"
                                      << "" << 6001;
    }

    void readsProfiles() {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(int, port);
        const AppServerProfile read = AppServerProfile::fromJson(object(json));
        QCOMPARE(read.id, id);
        QCOMPARE(read.name, name);
        QCOMPARE(read.apiBaseUrl, base);
        QCOMPARE(read.realtimePort, port);
        // No row supplies a scheme or an auth path, so these two lines check the defaults each
        // time.
        QCOMPARE(read.realtimeScheme, QStringLiteral("https"));
        QCOMPARE(read.authPath, QStringLiteral("broadcasting/auth"));
    }

    void wronglyTypedValuesFail() {
        // A missing key gets a default, but a present key of the wrong type throws: the number 5
        // is not turned into the id "5", nor the text "443" into a port.
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError, AppServerProfile::fromJson(object(R"({"id":5})")));
        QVERIFY_THROWS_EXCEPTION(PayloadFormatError,
                                 AppServerProfile::fromJson(object(R"({"realtime_port":"443"})")));
    }

    void writesAllKeysInOrder() {
        const AppServerProfile read = AppServerProfile::fromJson(object(
            R"({"auth_path":" /auth ","realtime_scheme":" http ","realtime_port":6001.5,"realtime_host":" rt ",)"
            R"("api_base_url":"http:\/\/h:1/","name":"N","id":"i"})"));
        // Compared as text because the order of keys matters here, and a QJsonObject would sort
        // them. The input lists them in reverse, so the output order cannot come from it. The
        // replace turns the escaped slashes of the expected text into the plain ones that are
        // written.
        QCOMPARE(read.toJson().toJson(),
                 QByteArray(R"({"id":"i","name":"N","api_base_url":"http:\/\/h:1","realtime_host":"rt",)"
                            R"("realtime_port":6001,"realtime_scheme":"http","auth_path":"/auth"})")
                     .replace("\\/", "/"));
        QCOMPARE(AppServerProfile::fromJson(read.toJson().toJsonObject()), read);
    }

    void catalogueFromAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("ids");

        const QStringList builtIn{QStringLiteral("server-1")};
        // An entry without a base and an entry that is not an object are skipped one by one, so
        // "b" and 7 drop out while "a" and "c" keep their order.
        QTest::newRow("two usable, one without base, one not an object")
            << QByteArray(
                   R"({"servers":[{"id":"a","api_base_url":"http:\/\/a"},{"id":"b"},7,{"id":"c","api_base_url":"http:\/\/c"}]})")
            << QStringList{"a", "c"};
        QTest::newRow("duplicates kept")
            << QByteArray(R"({"servers":[{"id":"a","api_base_url":"x"},{"id":"a","api_base_url":"y"}]})")
            << QStringList{"a", "a"};
        // A base of blanks is trimmed to nothing and counts as missing. With no usable entry left,
        // the result is the built-in list, not an empty one.
        QTest::newRow("all without base")
            << QByteArray(R"({"servers":[{"id":"a","api_base_url":"  "},{"id":"b"}]})") << builtIn;
        QTest::newRow("servers not a list") << QByteArray(R"({"servers":{}})") << builtIn;
        QTest::newRow("empty list") << QByteArray(R"({"servers":[]})") << builtIn;
        QTest::newRow("answer is a list") << QByteArray(R"([{"id":"a","api_base_url":"x"}])") << builtIn;
    }

    void catalogueFromAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, ids);
        LoopbackHttpServer server;
        server.on("GET", QStringLiteral("/api/public/app-servers"), LoopbackHttpServer::Reply{200, answer});
        const AppServersCatalog catalog = runTask(AppServersCatalog::bootstrap(server.origin()));
        QStringList got;
        for (const auto &p : catalog.profiles) {
            got << p.id;
        }
        QCOMPARE(got, ids);
        // Rows that expect the built-in list would get the same ids without any request, so
        // looking at the recorded request also shows that the server was really asked.
        const auto request = server.requests().first();
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QVERIFY(!request.hasHeader("X-Locale"));
        QVERIFY(!request.hasHeader("Authorization"));
    }

    void catalogueFallsBackOnFailures_data() {
        QTest::addColumn<LoopbackHttpServer::Reply>("reply");
        // Unlike an entry that is skipped, a wrongly typed field spoils the whole answer: "a" is
        // fine here, yet the port given as text in "b" leads to the embedded list.
        QTest::newRow("wrongly typed entry") << LoopbackHttpServer::Reply{
            200,
            R"({"servers":[{"id":"a","api_base_url":"x"},{"id":"b","api_base_url":"y","realtime_port":"443"}]})"};
        QTest::newRow("status 500") << LoopbackHttpServer::Reply{
            500, R"({"servers":[{"id":"a","api_base_url":"x"}]})"};
        QTest::newRow("not json") << LoopbackHttpServer::Reply{200, "<html>", "text/html"};
        // The body is usable, so waiting out the 4500 ms would yield server "a" and fail the
        // comparison; it has to be the delay that causes the fallback.
        QTest::newRow("slower than 3 s") << LoopbackHttpServer::Reply{
            200, R"({"servers":[{"id":"a","api_base_url":"x"}]})", "application/json", 4500};
        // Each pause of 2 s is shorter than the 3 s limit, so a timeout that restarts with every
        // byte would not fire. The 43 bytes would take over 80 s, so the limit has to cover the
        // whole request.
        LoopbackHttpServer::Reply trickle{200, R"({"servers":[{"id":"a","api_base_url":"x"}]})"};
        trickle.trickleMs = 2000;
        QTest::newRow("one byte every 2 s") << trickle;
        // The name alone fills 64 KiB, 65536 bytes, and the JSON around it takes the answer over
        // that size. The JSON itself is valid, so size is the one reason to refuse it.
        const QByteArray longName(64 * 1024, 'n');
        QTest::newRow("larger than 64 KiB") << LoopbackHttpServer::Reply{
            200, "{\"servers\":[{\"id\":\"a\",\"api_base_url\":\"x\",\"name\":\"" + longName + "\"}]}"};
    }

    void catalogueFallsBackOnFailures() {
        QFETCH(LoopbackHttpServer::Reply, reply);
        LoopbackHttpServer server;
        server.on("GET", QStringLiteral("/api/public/app-servers"), reply);
        QElapsedTimer clock;
        clock.start();
        const AppServersCatalog catalog = runTask(AppServersCatalog::bootstrap(server.origin()));
        // The time taken is logged for the reader; the test compares the resulting profiles, not
        // the duration.
        qInfo("%s: over after %lld ms", QTest::currentDataTag(), clock.elapsed());
        QCOMPARE(catalog.profiles, AppServersCatalog::embedded().profiles);
    }

    void catalogueFallsBackWhenNobodyListens() {
        quint16 closedPort = 0;
        {
            // The server lives just long enough to supply a port number. It is gone at the end of
            // this block, before the request is made.
            LoopbackHttpServer gone;
            closedPort = gone.port();
        }
        const auto catalog =
            runTask(AppServersCatalog::bootstrap(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
        QCOMPARE(catalog.profiles, AppServersCatalog::embedded().profiles);
    }

    void builtInProfile() {
        // value(0) gives a default profile for an empty list instead of asserting, so the size
        // check below can report that case.
        const AppServerProfile builtIn = AppServersCatalog::embedded().profiles.value(0);
        QCOMPARE(AppServersCatalog::embedded().profiles.size(), 1);
        QCOMPARE(builtIn.id, QStringLiteral("server-1"));
        QCOMPARE(builtIn.name, QStringLiteral("Server 1"));
        // The default origin is normalised here as well, so the check holds whether or not it ends
        // in a slash.
        QCOMPARE(builtIn.apiBaseUrl, AppServerProfile::normalizeApiBase(defaultServerOrigin()));
        QCOMPARE(builtIn.realtimeHost, defaultRealtimeHost());
        QCOMPARE(builtIn.realtimePort, 443);
        QCOMPARE(builtIn.realtimeScheme, QStringLiteral("https"));
        QCOMPARE(builtIn.authPath, QStringLiteral("broadcasting/auth"));
    }

    void startupChoice() {
        const QList<AppServerProfile> catalog{profile("a", "http://a"), profile("b", "http://b/new")};
        // With nothing saved, the first entry of the catalogue is chosen.
        QCOMPARE(ServerSessionStore::resolveForStartup(catalog).id, QStringLiteral("a"));

        ServerSessionStore::save(profile("b", "http://b"));
        // A saved id that is listed takes the catalogue's newer data, here the added path "/new"
        // on the same origin.
        QCOMPARE(ServerSessionStore::resolveForStartup(catalog).apiBaseUrl, QStringLiteral("http://b/new"));

        ServerSessionStore::save(profile("z", "http://z"));
        // A saved profile that the catalogue does not list is used as it was saved.
        QCOMPARE(ServerSessionStore::resolveForStartup(catalog).apiBaseUrl, QStringLiteral("http://z"));

        // Profile "z" is still saved at this point, so an empty catalogue throws even when a saved
        // profile could be used.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ServerSessionStore::resolveForStartup({}));
    }

    // The unauthenticated catalogue may update a saved profile, but never send its sign-in
    // elsewhere or in the clear: such an entry is ignored with a warning, the saved profile stays.
    void catalogueNeverRepointsASavedProfile_data() {
        QTest::addColumn<QByteArray>("entry"); // the catalogue's copy of the saved profile
        QTest::addColumn<bool>("taken");
        // The port needs its own arg call because it is a number: the first call fills %1 to %3
        // with the strings, the second fills the remaining %4.
        const auto entry = [](const char *api, const char *realtimeHost, const char *scheme, int port = 443) {
            return QStringLiteral(
                       R"({"id":"b","api_base_url":"%1","realtime_host":"%2","realtime_scheme":"%3",)"
                       R"("realtime_port":%4})")
                .arg(QLatin1String(api), QLatin1String(realtimeHost), QLatin1String(scheme))
                .arg(port)
                .toUtf8();
        };
        QTest::newRow("another API host") << entry("https://evil.example", "ws.b.example", "https") << false;
        QTest::newRow("the API from https to http")
            << entry("http://b.example", "ws.b.example", "https") << false;
        QTest::newRow("another API port")
            << entry("https://b.example:8443", "ws.b.example", "https") << false;
        QTest::newRow("another realtime host")
            << entry("https://b.example", "ws.evil.example", "https") << false;
        QTest::newRow("realtime from https to http")
            << entry("https://b.example", "ws.b.example", "http") << false;
        // Host and scheme are compared without regard to case, and the path may change, so this
        // entry counts as the same origin.
        QTest::newRow("a new path on the same origin")
            << entry("https://B.example/v2", "WS.b.example", "HTTPS") << true;
        // The realtime port may move from 443 to 6001 while host and scheme stay, whereas another
        // port for the API is refused above.
        QTest::newRow("a new realtime port")
            << entry("https://b.example", "ws.b.example", "https", 6001) << true;
    }

    void catalogueNeverRepointsASavedProfile() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, taken);
        AppServerProfile saved = profile("b", "https://b.example");
        saved.realtimeHost = QStringLiteral("ws.b.example");
        ServerSessionStore::save(saved);
        const AppServerProfile listed = AppServerProfile::fromJson(object(entry));
        const QRegularExpression warning(QStringLiteral("^the catalogue's entry of server b is ignored: "));
        // Both calls must come before resolveForStartup, which logs the warning. ignoreMessage
        // also fails the test if the warning does not appear, so each branch checks for its
        // presence or absence.
        if (taken) {
            QTest::failOnWarning(warning);
        } else {
            QTest::ignoreMessage(QtWarningMsg, warning);
        }

        const AppServerProfile chosen =
            ServerSessionStore::resolveForStartup({profile("a", "https://a"), listed});

        // The chosen profile must equal one side completely, so a mix of saved and listed fields
        // would fail.
        QCOMPARE(chosen.toJson().toJson(), (taken ? listed : saved).toJson().toJson());
        // Resolving does not write: the stored profile is unchanged even when the listed one was
        // taken.
        QCOMPARE(ServerSessionStore::readSaved(), saved);
    }

    // An origin given for the run (--server) wins over the saved choice, which stays saved.
    void startupChoiceOfAServerGivenForTheRun_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("realtimeHost");

        // The trailing slash of the origin must not prevent the match with the listed base. The id
        // and realtime host show that the whole listed profile is used.
        QTest::newRow("listed: the catalogue's profile") << "https://b.example/"
                                                         << "b"
                                                         << "https://b.example"
                                                         << "ws.b.example";
        // The origin serves as both id and base, while the realtime host comes from the built-in
        // default.
        QTest::newRow("not listed: built-in settings, named after it")
            << "http://127.0.0.1:9000"
            << "http://127.0.0.1:9000"
            << "http://127.0.0.1:9000" << defaultRealtimeHost();
    }

    void startupChoiceOfAServerGivenForTheRun() {
        QFETCH(QString, origin);
        QFETCH(QString, id);
        QFETCH(QString, base);
        QFETCH(QString, realtimeHost);
        AppServerProfile listed = profile("b", "https://b.example");
        listed.realtimeHost = QStringLiteral("ws.b.example");
        const AppServerProfile saved = profile("a", "http://a");
        // The saved profile is also first in the list below, so choosing "b" or the unlisted
        // server can result from the given origin alone.
        ServerSessionStore::save(saved);

        const AppServerProfile chosen = ServerSessionStore::resolveForStartup({saved, listed}, origin);

        QCOMPARE(chosen.id, id);
        QCOMPARE(chosen.apiBaseUrl, base);
        QCOMPARE(chosen.realtimeHost, realtimeHost);
        QCOMPARE(ServerSessionStore::readSaved(), saved);
    }

    void damagedSavedChoiceCountsAsNone_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("blank") << "   ";
        QTest::newRow("not json") << "{oops";
        QTest::newRow("json list") << "[1]";
        // This is a valid JSON object, but fromJson throws on the text port, and readSaved has to
        // turn that into no saved choice.
        QTest::newRow("port as text") << R"({"id":"b","api_base_url":"http:\/\/b","realtime_port":"443"})";
        QTest::newRow("empty base") << R"({"id":"b","api_base_url":""})";
    }

    void damagedSavedChoiceCountsAsNone() {
        QFETCH(QString, stored);
        // Written straight to the preference store, because ServerSessionStore::save takes a
        // profile and could not produce such text.
        PreferenceStore::writeString(QStringLiteral("app_server_profile_json"), stored);
        QVERIFY(!ServerSessionStore::readSaved());
        // Two of the damaged texts name "b", which is listed, so getting "a" shows that not even
        // their id was used.
        QCOMPARE(
            ServerSessionStore::resolveForStartup({profile("a", "http://a"), profile("b", "http://b")}).id,
            QStringLiteral("a"));
        // The damaged text stays until the next save.
        QCOMPARE(PreferenceStore::readString(QStringLiteral("app_server_profile_json")), stored);
    }
};

// Lets a Reply travel through the QTest data table, which stores values by meta type. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(LoopbackHttpServer::Reply)

QTEST_GUILESS_MAIN(TestServerProfiles)
#include "test_server_profiles.moc"
