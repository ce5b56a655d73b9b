/*
 * Drives the root screen state through start-up, sign-in, server change and log-out against
 * loopback HTTP servers, and checks the screen shown, what stays stored and which requests went
 * out. Each test builds a RootFixture, whose start() creates the state and waits until it leaves
 * the loading screen, so a role that the restore is meant to find must be written before that
 * call. The role and the saved server sit in preferences that outlive a fixture and are cleared by
 * init(), while the token sits in a memory store owned by the fixture's client. Work finishes
 * through the event loop, so tests wait for a condition, or for a fixed time where nothing is
 * expected to happen.
 */
#include "core/preference_store.h"
#include "data/api_client.h"
#include "data/app_role_store.h"
#include "data/server_session_store.h"
#include "root_screen_state.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The role in this answer is what the row "no role, init names it" ends up with, so changing it
// here changes the screen and the stored role expected there.
const QByteArray kInitBody = R"({
  "app_role": "controller",
  "location": {"id": 7, "name": "Cafe", "timezone": "UTC", "is_active": true, "company": {"id": 1, "name": "Co"}},
  "config": {}
})";

// The base is the bare origin without "/api"; the client's own base URL has that part added, as
// the server change test compares. The id "a" gives the name "Server a".
AppServerProfile profile(const QString &id, const LoopbackHttpServer &server) {
    AppServerProfile result;
    result.id = id;
    result.name = QStringLiteral("Server ") + id;
    result.apiBaseUrl = server.origin();
    return result;
}

// The root screen over a client pointed at a loopback server, with a second profile ready.
struct RootFixture {
    // Members are built in declaration order, and the catalogue's initialiser asks both servers
    // for their origin, so the servers have to stay above it.
    LoopbackHttpServer server;
    LoopbackHttpServer otherServer;
    // Not owned here: the client takes the store over in the constructor, and this pointer is good
    // only as long as the client lives. It must stay declared before the client, whose initialiser
    // wraps it.
    MemoryTokenStore *tokens;
    ApiClient api;
    AppServersCatalog catalog;
    // Declared last so that it is destroyed first, while the client whose address it was given
    // still exists.
    std::unique_ptr<RootScreenState> root;

    explicit RootFixture(std::optional<QString> token)
        : tokens(new MemoryTokenStore(std::move(token)))
        , api(std::unique_ptr<TokenStore>(tokens))
        , catalog{{profile(QStringLiteral("a"), server), profile(QStringLiteral("b"), otherServer)}} {
        // Profile "a" at index 0 becomes the current server, so chooseServer(0) later means no
        // change and chooseServer(1) a real switch.
        api.setActiveServer(catalog.profiles.first());
    }

    // The first screen after the loading one.
    RootScreenState::Screen firstScreen = RootScreenState::Screen::Loading;

    // Returns false when the loading screen is still up after qWaitFor's default timeout. The
    // screen is recorded as soon as the wait ends, because a restore still running behind it may
    // replace it later.
    bool start() {
        root = std::make_unique<RootScreenState>(&api, catalog);
        root->start();
        const bool shown =
            QTest::qWaitFor([this] { return root->screen() != RootScreenState::Screen::Loading; });
        firstScreen = root->screen();
        return shown;
    }

    // Until the restore has read the protected storage and, without a stored role, the server.
    bool settle(RootScreenState::Screen expected, int initRequests) {
        // Both conditions must hold together, since the screen alone can match too early or the
        // request can be out before its answer has changed the screen. The count is exact, so one
        // request too many also lets the wait time out.
        return QTest::qWaitFor([&] {
            return root->screen() == expected &&
                   server.requestsTo(QStringLiteral("/api/app/init")).size() == initRequests;
        });
    }
};

} // namespace

class TestRootScreenState : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and every data row, so a role or server stored
    // by one row cannot leak into the next.
    void init() {
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
    }

    void restoresTheStoredSignIn_data() {
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<QVariant>("storedRole");
        QTest::addColumn<int>("initStatus");
        QTest::addColumn<RootScreenState::Screen>("screen");
        QTest::addColumn<int>("initRequests");
        QTest::addColumn<QVariant>("roleAfter");

        using S = RootScreenState::Screen;
        QTest::newRow("no token") << false << QVariant() << 200 << S::Login << 0 << QVariant();
        QTest::newRow("controller") << true << QVariant("controller") << 200 << S::Controller << 0
                                    << QVariant("controller");
        // Blanks around the stored role are dropped before it is compared, so " controller " opens
        // the controller page and reads back as "controller".
        QTest::newRow("controller with blanks")
            << true << QVariant(" controller ") << 200 << S::Controller << 0 << QVariant("controller");
        // The comparison is case-sensitive: "Controller" is not the controller role and gets the
        // player page, like the unknown "dj" below. Neither is rewritten in the store.
        QTest::newRow("capitalised role")
            << true << QVariant("Controller") << 200 << S::Player << 0 << QVariant("Controller");
        QTest::newRow("unknown role") << true << QVariant("dj") << 200 << S::Player << 0 << QVariant("dj");
        QTest::newRow("no role, init names it")
            << true << QVariant() << 200 << S::Controller << 1 << QVariant("controller");
        // A failed init still opens the player page but stores no role, so the role stays absent
        // afterwards.
        QTest::newRow("no role, init fails") << true << QVariant() << 500 << S::Player << 1 << QVariant();
    }

    void restoresTheStoredSignIn() {
        QFETCH(bool, hasToken);
        QFETCH(QVariant, storedRole);
        QFETCH(int, initStatus);
        QFETCH(RootScreenState::Screen, screen);
        QFETCH(int, initRequests);
        QFETCH(QVariant, roleAfter);
        // A null QVariant stands for no stored role at all; the write is skipped so that the key
        // stays missing.
        if (!storedRole.isNull()) {
            AppRoleStore::write(storedRole.toString());
        }
        RootFixture fixture(hasToken ? std::optional<QString>(QStringLiteral("tok")) : std::nullopt);
        fixture.server.on(
            "GET", QStringLiteral("/api/app/init"),
            LoopbackHttpServer::Reply{initStatus, initStatus == 200 ? kInitBody : R"({"message":"x"})"});

        QVERIFY(fixture.start());
        // Without a stored role the sign-in screen shows before the stored token is looked for.
        QCOMPARE(fixture.firstScreen, storedRole.isNull() ? RootScreenState::Screen::Login : screen);
        QVERIFY(fixture.settle(screen, initRequests));
        // Spins the event loop a little longer after the expected state was reached, so that a
        // late extra request or screen change would fail the comparisons below.
        QTest::qWait(50);

        QCOMPARE(fixture.root->screen(), screen);
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/app/init")).size(), initRequests);
        // Counts requests to every path, so a row with a stored role proves that the restore
        // contacted the server for nothing.
        QCOMPARE(fixture.server.requests().size(), initRequests);
        // A missing role and a null QVariant both turn into an empty string, which lets one
        // comparison serve the rows with and without a role.
        QCOMPARE(AppRoleStore::read().value_or(QString()), roleAfter.toString().trimmed());
        QCOMPARE(fixture.root->loginScreen() != nullptr, screen == RootScreenState::Screen::Login);
    }

    void aStoredRoleOfAnotherTypeGivesTheLoginScreen() {
        // Puts a number under the role's key. A missing role with a token would lead to an init
        // request, but a value of the wrong type ends at the login screen with no request, even
        // though a token is there.
        PreferenceStore::writeDouble(QStringLiteral("orvanta_client_app_role"), 2);
        RootFixture fixture(QStringLiteral("tok"));

        QVERIFY(fixture.start());

        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Login);
        QVERIFY(fixture.root->loginScreen());
        QVERIFY(fixture.server.requests().isEmpty());
    }

    // The 401 removes the sign-in first; the end of the start-up still opens the player page,
    // whose own first request then meets the missing token.
    void unauthorizedFirstInitLeavesNoSignInBehind() {
        RootFixture fixture(QStringLiteral("tok"));
        fixture.server.on("GET", QStringLiteral("/api/app/init"), LoopbackHttpServer::Reply{401, "{}"});

        QVERIFY(fixture.start());
        QVERIFY(fixture.settle(RootScreenState::Screen::Player, 1));

        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Player);
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/app/init")).size(), 1);
        QVERIFY(!fixture.tokens->token());
        QVERIFY(!AppRoleStore::read());
    }

    void unauthorizedAnswerReturnsToTheLoginScreen() {
        // With a role stored, start() opens the player page without an init request, so the only
        // init is the one the test makes itself.
        AppRoleStore::write(QStringLiteral("player"));
        RootFixture fixture(QStringLiteral("tok"));
        QVERIFY(fixture.start());
        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Player);
        fixture.server.on("GET", QStringLiteral("/api/app/init"), LoopbackHttpServer::Reply{401, "{}"});

        // The 401 has two effects: the caller still gets the exception, and the root drops the
        // sign-in. The screen is compared without a wait, so the switch must be done by the time
        // the exception arrives here.
        QVERIFY_THROWS_EXCEPTION(ApiException, test_support::runTask(fixture.root->playerRepo()->init()));

        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Login);
        QVERIFY(fixture.root->loginScreen());
        QVERIFY(!fixture.tokens->token());
        QVERIFY(!AppRoleStore::read());
    }

    // The stored token is read behind the sign-in screen; a sign-in made meanwhile is not undone
    // when that read ends.
    void aSignInWhileTheStoredTokenIsReadWins() {
        RootFixture fixture(QStringLiteral("old"));
        // Keeps the read of "old" pending for 400 ms, long enough for the sign-in to be submitted
        // while it runs.
        fixture.tokens->setReadDelay(std::chrono::milliseconds(400));
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{200, R"({"token":"t1","app_role":"controller"})"});
        fixture.server.on("GET", QStringLiteral("/api/app/init"), LoopbackHttpServer::Reply{200, kInitBody});
        QVERIFY(fixture.start());
        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Login);

        QSignalSpy screens(fixture.root.get(), &RootScreenState::screenChanged);
        fixture.root->loginScreen()->submit();
        QTRY_COMPARE(fixture.root->screen(), RootScreenState::Screen::Controller);
        // Twice the read delay, so the restore's read has ended and had time to act before the
        // counts are taken.
        QTest::qWait(800);

        // The controller page asked for its own init; the restore neither asked nor rebuilt.
        QCOMPARE(screens.count(), 1);
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/app/init")).size(), 1);
        QCOMPARE(AppRoleStore::read().value_or(QString()), QStringLiteral("controller"));
    }

    void signInShowsThePageOfTheGrantedRole() {
        RootFixture fixture(std::nullopt);
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{200, R"({"token":"t1","app_role":"controller"})"});
        QVERIFY(fixture.start());
        LoginScreenState *login = fixture.root->loginScreen();
        QSignalSpy screens(fixture.root.get(), &RootScreenState::screenChanged);
        // Starts as true so that the check below also fails if the slot never runs.
        bool busyWhenReplaced = true;
        // Both objects live in one thread, so the slot runs inside the emit. It reads the old
        // login screen there, which therefore has to be still alive when screenChanged is sent.
        connect(fixture.root.get(), &RootScreenState::screenChanged, this,
                [&] { busyWhenReplaced = login->busy(); });

        login->submit();

        QTRY_COMPARE(fixture.root->screen(), RootScreenState::Screen::Controller);
        QCOMPARE(screens.count(), 1);
        // The login screen had finished its own update (busy off) before it was replaced.
        QVERIFY(!busyWhenReplaced);
        QCOMPARE(fixture.tokens->token(), QStringLiteral("t1"));
        QVERIFY(!fixture.root->loginScreen());
    }

    void anotherServerClearsTheSignInAndKeepsTheLoginScreen() {
        RootFixture fixture(std::nullopt);
        QVERIFY(fixture.start());
        LoginScreenState *login = fixture.root->loginScreen();
        // The typed login and role serve as markers: they must survive the switch, together with
        // the login object itself.
        login->setLogin(QStringLiteral("cafe"));
        login->setRole(LoginScreenState::Role::Controller);
        // Left over from an earlier sign-in that the server no longer honours.
        test_support::runTask(fixture.tokens->write(QStringLiteral("old")));
        AppRoleStore::write(QStringLiteral("player"));

        login->chooseServer(1);

        // The index is the sign that the switch is complete. The checks after it do not wait, so
        // token, role, saved profile and client address must all be updated by the time it reads
        // 1.
        QTRY_COMPARE(login->currentServerIndex(), 1);
        QCOMPARE(fixture.root->loginScreen(), login);
        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Login);
        QCOMPARE(login->login(), QStringLiteral("cafe"));
        QCOMPARE(login->role(), LoginScreenState::Role::Controller);
        QVERIFY(!fixture.tokens->token());
        QVERIFY(!AppRoleStore::read());
        QCOMPARE(ServerSessionStore::readSaved()->id, QStringLiteral("b"));
        QCOMPARE(activeServer()->id, QStringLiteral("b"));
        QCOMPARE(fixture.api.http()->baseUrl(), fixture.otherServer.origin() + QStringLiteral("/api"));
    }

    void choosingTheCurrentServerChangesNothing() {
        RootFixture fixture(std::nullopt);
        QVERIFY(fixture.start());
        test_support::runTask(fixture.tokens->write(QStringLiteral("kept")));
        QSignalSpy screens(fixture.root.get(), &RootScreenState::screenChanged);

        fixture.root->loginScreen()->chooseServer(0);
        // Nothing announces that a choice was ignored, so the test gives a wrong reaction 50 ms to
        // show up.
        QTest::qWait(50);

        QCOMPARE(screens.count(), 0);
        QCOMPARE(fixture.tokens->token(), QStringLiteral("kept"));
        QVERIFY(!ServerSessionStore::readSaved());
    }

    void logOutSignsOutOnTheServerAndStartsAFreshLoginScreen() {
        AppRoleStore::write(QStringLiteral("controller"));
        RootFixture fixture(QStringLiteral("tok"));
        QVERIFY(fixture.start());
        QCOMPARE(fixture.root->screen(), RootScreenState::Screen::Controller);
        ControllerScreenState *controller = fixture.root->controllerScreen();
        QVERIFY(controller);
        controller->start();

        controller->logout();

        QTRY_COMPARE(fixture.root->screen(), RootScreenState::Screen::Login);
        // Counted by path, because the controller page was started and may send requests of its
        // own.
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/auth/logout")).size(), 1);
        QVERIFY(!fixture.tokens->token());
        QVERIFY(!AppRoleStore::read());
        QVERIFY(fixture.root->loginScreen());
        // An empty login field shows that no typed text was carried into the new login screen.
        QCOMPARE(fixture.root->loginScreen()->login(), QString());
        QVERIFY(!fixture.root->controllerScreen());
    }
};

QTEST_GUILESS_MAIN(TestRootScreenState)
#include "test_root_screen_state.moc"
