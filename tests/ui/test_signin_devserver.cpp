// Signing in through the real views against the demo service, as the player and as the
// controller: the service grants the role and the root screen routes to it.
#include "devserver_fixture.h"
#include "ui_harness.h"

#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "screens/root_screen_state.h"
#include "support/task_runner.h"

#include <QTest>

using test_support::runTask;

// One service process serves all the tests here: initTestCase starts it and cleanupTestCase stops
// it, while init resets the stored role and server list before each test and each data row.
class TestSigninDevserver : public QObject {
    Q_OBJECT

    DevServerProcess _server;

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    // A role or server list left in the preferences by one sign-in would otherwise be found by the
    // next UiHarness.
    void init() {
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
    }

    void signIn_data() {
        QTest::addColumn<bool>("controller");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("screen");
        QTest::newRow("player") << false << "demo-player"
                                << "player-demo" << int(RootScreenState::Screen::Player);
        QTest::newRow("controller") << true << "demo-manager"
                                    << "manager-demo" << int(RootScreenState::Screen::Controller);
    }

    void signIn() {
        QFETCH(bool, controller);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, screen);

        UiHarness app;
        // Has to come before start(), which asks catalog() for the profiles once: with `servers`
        // set, the app talks to the demo service instead of the harness's two loopback servers.
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        QVERIFY(app.start());

        QVERIFY(app.signIn(controller, login, password));
        QCOMPARE(int(app.shell.rootScreen()->screen()), screen);
        QVERIFY(app.tokens->token().has_value());
        QCOMPARE(AppRoleStore::read(), controller ? QStringLiteral("controller") : QStringLiteral("player"));
    }

    void wrongPasswordShowsTheServiceMessage() {
        UiHarness app;
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        app.typeInto(QStringLiteral("loginField"), QStringLiteral("demo-player"));
        app.typeInto(QStringLiteral("passwordField"), QStringLiteral("not-the-password"));
        // typeInto leaves the focus in the password field, so Return submits the form from there,
        // as signIn() does.
        app.pressKey(Qt::Key_Return);
        QQuickItem *error = app.waitForItem(QStringLiteral("loginError"), 10000);
        QVERIFY(error);
        // Any text that is not blank passes, so rewording the message on the service does not
        // break the test.
        QVERIFY(!error->property("text").toString().trimmed().isEmpty());
        QCOMPARE(int(app.shell.rootScreen()->screen()), int(RootScreenState::Screen::Login));
        // A refused sign-in must leave no token behind, as well as staying on the login screen.
        QVERIFY(!app.tokens->token().has_value());
    }
};

QTEST_MAIN(TestSigninDevserver)
#include "test_signin_devserver.moc"
