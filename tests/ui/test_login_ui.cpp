/*
 * Drives the sign-in screen, its menus, the feedback form and the shared bottom sheet with mouse
 * and key events. Each test builds its own harness, registers canned answers on the harness's
 * loopback server where it needs them, starts the app and waits for a named item before acting.
 * Results are read back from the views by object name, and from the shell, the token store and the
 * preferences. The stored role, language and server outlive a harness, so init() removes them
 * before each test.
 */
#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "support/task_runner.h"
#include "ui_harness.h"

#include <QFont>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>

namespace {

// Where a text from outside reaches the sign-in screen.
enum class Outside { ServerName, SignInError, FeedbackAnswer, FeedbackError };

} // namespace

// Lets the enum be a column of test data. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(Outside)

// The real views, driven like a person would: typing, clicking, pressing Enter.
class TestLoginUi : public QObject {
    Q_OBJECT

    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    // Opens a menu through its button and triggers the entry with that text.
    // With `check`, the entry must pass it before it is triggered.
    static bool chooseFromMenu(UiHarness &app, const QString &button, const QString &entry,
                               const std::function<bool(QQuickItem *)> &check = nullptr) {
        // Returns false if the entry does not appear or does not pass `check`; in both cases
        // nothing is chosen and the menu stays as it is.
        app.click(app.item(button));
        QQuickItem *found = nullptr;
        // The entry is searched for again on each poll, because the menu's items may not exist
        // right after the click. `found` keeps the last match for the steps below.
        const bool shown = waitUntil([&] {
            found = app.findItem([&](QQuickItem *candidate) {
                return candidate->inherits("QQuickMenuItem") &&
                       candidate->property("text").toString() == entry;
            });
            return found != nullptr;
        });
        // The order matters: `check` runs only once an entry was found, so it does not get a null
        // item.
        if (!shown || (check && !check(found))) {
            return false;
        }
        QTest::qWait(300); // the menu's entrance
        app.click(found);
        return true;
    }

private slots:
    void init() {
        // What one test stores would otherwise steer the next. After the Arabic test, for
        // instance, a kept language would break the comparisons with English labels such as "Log
        // out".
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_locale_code"));
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
    }

    void signInLandsOnTheRolePage_data() {
        // `page` is the object name of the screen expected. Between them the two rows cover both
        // roles and both ways to submit the form.
        QTest::addColumn<bool>("controller");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<QString>("page");
        QTest::newRow("player, Enter in the password field") << false << true << "playerScreen";
        QTest::newRow("controller, sign-in button") << true << false << "controllerScreen";
    }

    void signInLandsOnTheRolePage() {
        QFETCH(bool, controller);
        QFETCH(bool, pressEnter);
        QFETCH(QString, page);
        UiHarness app;
        app.server.on(
            "POST", QStringLiteral("/api/auth/login"), [](const LoopbackHttpServer::Request &request) {
                // The answer depends on what was really sent. It accepts exactly "cafe", while the
                // test types " cafe" with a leading space, so a sign-in that works also shows that
                // the login is trimmed. The role is echoed back from the request, so the page
                // reached follows from the selector.
                const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                const bool ok = body.value("login") == "cafe" && body.value("password") == "pw";
                return ok ? LoopbackHttpServer::Reply{200,
                                                      QJsonDocument(
                                                          QJsonObject{{"token", "t"},
                                                                      {"app_role", body.value("app_role")}})
                                                          .toJson()}
                          : LoopbackHttpServer::Reply{422, R"({"message":"Wrong."})"};
            });
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));

        if (controller) {
            // The selector is one item with a half for each role. A point at three quarters of its
            // width, 150 of 200 pixels for example, falls in the middle of the right half. The
            // player row leaves the selector alone and relies on its default.
            QQuickItem *segments = app.item(QStringLiteral("roleSelector"));
            const QPointF rightHalf =
                segments->mapToScene(QPointF(segments->width() * 0.75, segments->height() / 2));
            QTest::mouseClick(app.window, Qt::LeftButton, {}, rightHalf.toPoint());
        }
        app.typeInto(QStringLiteral("loginField"), QStringLiteral(" cafe"));
        app.pressKey(Qt::Key_Tab);
        app.typeInto(QStringLiteral("passwordField"), QStringLiteral("pw"));
        if (pressEnter) {
            app.pressKey(Qt::Key_Return);
        } else {
            app.click(app.item(QStringLiteral("signInButton")));
        }

        QVERIFY(app.waitForItem(page));
        QCOMPARE(app.tokens->token(), QStringLiteral("t"));
        if (controller) {
            // Against a server that knows nothing else the controller shows why it cannot load.
            QVERIFY(app.waitForItem(QStringLiteral("controllerErrorText")));
            return;
        }
        // The player boots against a server that knows nothing else and offers to log out.
        QCOMPARE(textOf(app.waitForItem(QStringLiteral("logoutButton"))), QStringLiteral("Log out"));

        // Logging out must lead back to a fresh form: the login typed before is no longer in the
        // field.
        app.click(app.item(QStringLiteral("logoutButton")));
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        QCOMPARE(textOf(app.item(QStringLiteral("loginField"))), QString());
    }

    void wrongPasswordShowsTheServersMessageUnderTheButton() {
        UiHarness app;
        // The reply has a general message, "x", and one for the login field. The test expects the
        // field's message, so it fails if the general one is shown instead.
        app.server.on(
            "POST", QStringLiteral("/api/auth/login"),
            LoopbackHttpServer::Reply{
                422,
                R"({"message":"x","errors":{"login":["These credentials do not match our records."]}})"});
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        app.typeInto(QStringLiteral("loginField"), QStringLiteral("cafe"));
        // No password has been typed: the form still sends the request and leaves the verdict to
        // the server.
        app.click(app.item(QStringLiteral("signInButton")));

        QQuickItem *error = app.waitForItem(QStringLiteral("loginError"));
        QVERIFY(error);
        QCOMPARE(textOf(error), QStringLiteral("These credentials do not match our records."));
        QQuickItem *button = app.item(QStringLiteral("signInButton"));
        // Both positions are mapped to the scene because the items may have different parents. y
        // grows downwards, so the larger value is the lower item.
        QVERIFY(error->mapToScene({0, 0}).y() > button->mapToScene({0, 0}).y());
        // After a refusal the button must work again, so that the user can retry.
        QVERIFY(button->isEnabled());
    }

    void anotherServerClearsTheSignInAndKeepsTheTypedTexts() {
        UiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        app.typeInto(QStringLiteral("loginField"), QStringLiteral("cafe"));
        // A token and a role are planted so that there is something for the change of server to
        // clear.
        test_support::runTask(app.tokens->write(QStringLiteral("stale")));
        AppRoleStore::write(QStringLiteral("player"));

        QVERIFY(chooseFromMenu(app, QStringLiteral("serverButton"), QStringLiteral("Server B")));

        // The change completes some time after the click, so the index is retried. Once it has
        // arrived, the checks that follow read their values directly.
        QTRY_COMPARE(app.shell.rootScreen()->loginScreen()->currentServerIndex(), 1);
        QVERIFY(!app.tokens->token());
        QVERIFY(!AppRoleStore::read());
        QCOMPARE(textOf(app.item(QStringLiteral("loginField"))), QStringLiteral("cafe"));

        // The menu now checks the new entry; picking it again changes nothing.
        test_support::runTask(app.tokens->write(QStringLiteral("fresh")));
        // The check runs while the menu is open and before the click, so it proves that the mark
        // moved to the new entry through the first choice.
        QVERIFY(chooseFromMenu(app, QStringLiteral("serverButton"), QStringLiteral("Server B"),
                               [](QQuickItem *entry) { return entry->property("checked").toBool(); }));
        // Nothing is expected to happen, and that cannot be polled for, so a fixed pause gives an
        // unwanted sign-out time to show.
        QTest::qWait(100);
        QCOMPARE(app.tokens->token(), QStringLiteral("fresh"));
        QCOMPARE(app.shell.rootScreen()->loginScreen()->currentServerIndex(), 1);
        // Requests must go to the second server too; a changed index alone would not show that.
        QCOMPARE(app.api.http()->baseUrl(), app.otherServer.origin() + QStringLiteral("/api"));
    }

    void arabicRelabelsAndMirrorsEverything() {
        UiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        app.typeInto(QStringLiteral("loginField"), QStringLiteral("cafe"));
        // Both pointers are used again after the language change, so the test relies on the views
        // being relabelled in place and not rebuilt.
        QQuickItem *server = app.item(QStringLiteral("serverButton"));
        QQuickItem *language = app.item(QStringLiteral("languageButton"));
        // The order in a left-to-right layout, which must be the other way round once Arabic is
        // chosen.
        QVERIFY(server->mapToScene({0, 0}).x() < language->mapToScene({0, 0}).x());

        QVERIFY(chooseFromMenu(app, QStringLiteral("languageButton"), QStringLiteral("العربية")));

        QTRY_COMPARE(textOf(app.item(QStringLiteral("signInButton"))), QStringLiteral("تسجيل الدخول"));
        QCOMPARE(textOf(app.item(QStringLiteral("feedbackButton"))), QStringLiteral("اكتب لنا"));
        // The mirrored layout follows on the next polish.
        QTRY_VERIFY(server->mapToScene({0, 0}).x() > language->mapToScene({0, 0}).x());
        // The choice has to reach three places: the labels on screen, the locale the API client
        // uses, and the stored preference for the next start.
        QCOMPARE(app.api.localeCode(), QStringLiteral("ar"));
        QCOMPARE(PreferenceStore::readString(QStringLiteral("app_locale_code")), QStringLiteral("ar"));
        QCOMPARE(textOf(app.item(QStringLiteral("loginField"))), QStringLiteral("cafe"));
    }

    void feedbackFormValidatesThenShowsTheConfirmation() {
        UiHarness app;
        // The server would accept whatever is sent, so the errors that follow can come only from
        // the form's own checks.
        app.server.on("POST", QStringLiteral("/api/feedback"),
                      LoopbackHttpServer::Reply{200, R"({"message":"Thank you!"})"});
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("feedbackButton")));
        app.click(app.item(QStringLiteral("feedbackButton")));
        QVERIFY(app.waitForItem(QStringLiteral("feedbackSubmit")));
        QTest::qWait(300); // the sheet's entrance

        // The first submit is made with empty fields, to bring up the errors for the required
        // ones.
        app.click(app.item(QStringLiteral("feedbackSubmit")));
        QTRY_COMPARE(app.item(QStringLiteral("feedbackName"))->property("errorText").toString(),
                     QStringLiteral("Required"));
        QCOMPARE(app.item(QStringLiteral("feedbackEmail"))->property("errorText").toString(),
                 QStringLiteral("Required"));

        app.typeInto(QStringLiteral("feedbackName"), QStringLiteral("Anna"));
        // An address without an @, so that the second submit gets past the required check and
        // fails on the format.
        app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("anna.example.com"));
        app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("Hello"));
        app.click(app.item(QStringLiteral("feedbackSubmit")));
        QTRY_COMPARE(app.item(QStringLiteral("feedbackEmail"))->property("errorText").toString(),
                     QStringLiteral("Enter a valid email."));
        // The name is filled in by now, so its error from the first submit must have gone.
        QCOMPARE(app.item(QStringLiteral("feedbackName"))->property("errorText").toString(), QString());
        // After two failed submits the server must not have received a request.
        QVERIFY(app.server.requestsTo(QStringLiteral("/api/feedback")).isEmpty());

        // With an @ typed the address passes the form's check, and this submit reaches the server.
        app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("@"));
        app.click(app.item(QStringLiteral("feedbackSubmit")));
        QQuickItem *confirmation = app.waitForItem(QStringLiteral("feedbackConfirmation"));
        QVERIFY(confirmation);
        QCOMPARE(textOf(confirmation), QStringLiteral("Thank you!"));

        app.click(app.item(QStringLiteral("feedbackDone")));
        // Done must drop the form's state as well as its view, which is why the state is checked
        // and not an item.
        QTRY_VERIFY(!app.shell.rootScreen()->loginScreen()->feedbackForm());
    }

    // What the catalogue or the server says is shown as it came, never read as markup (see
    // test_player_ui).
    void outsideTextIsShownAsItCame_data() {
        // Each row brings the same text in by a different way; the switch in the test opens the
        // view that shows it.
        QTest::addColumn<Outside>("outside");
        QTest::newRow("a server's name in the catalogue") << Outside::ServerName;
        QTest::newRow("a sign-in error") << Outside::SignInError;
        QTest::newRow("the feedback's confirmation") << Outside::FeedbackAnswer;
        QTest::newRow("a feedback error") << Outside::FeedbackError;
    }

    void outsideTextIsShownAsItCame() {
        QFETCH(Outside, outside);
        const HostileText hostile;
        const QString text = hostile(QStringLiteral("outside"));
        const QByteArray saying = QJsonDocument(QJsonObject{{"message", text}}).toJson();
        UiHarness app;
        // A profile with the text as its name that still points at the loopback server, so the
        // sign-in and feedback cases reach the canned answers.
        AppServerProfile named;
        named.id = QStringLiteral("a");
        named.name = text;
        named.apiBaseUrl = app.server.origin();
        // Replaces the harness's catalogue before start(), leaving this one entry to choose from.
        app.servers = AppServersCatalog{{named}};
        app.server.on("POST", QStringLiteral("/api/auth/login"), LoopbackHttpServer::Reply{422, saying});
        // Both feedback cases get the same body. The status alone decides whether the message
        // comes up as the confirmation, with 200, or as an error, with 422.
        app.server.on("POST", QStringLiteral("/api/feedback"),
                      LoopbackHttpServer::Reply{outside == Outside::FeedbackAnswer ? 200 : 422, saying});
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));

        switch (outside) {
        case Outside::ServerName:
            app.click(app.item(QStringLiteral("serverButton")));
            // The name is in the open menu, so the final scan has to wait until the menu's entries
            // exist.
            QVERIFY(waitUntil([&] {
                return app.findItem([](QQuickItem *item) { return item->inherits("QQuickMenuItem"); });
            }));
            break;
        case Outside::SignInError:
            app.typeInto(QStringLiteral("loginField"), QStringLiteral("cafe"));
            app.click(app.item(QStringLiteral("signInButton")));
            QCOMPARE(textOf(app.waitForItem(QStringLiteral("loginError"))), text);
            break;
        case Outside::FeedbackAnswer:
        case Outside::FeedbackError:
            app.click(app.item(QStringLiteral("feedbackButton")));
            QVERIFY(app.waitForItem(QStringLiteral("feedbackSubmit")));
            QTest::qWait(300); // the sheet's entrance
            app.typeInto(QStringLiteral("feedbackName"), QStringLiteral("Anna"));
            app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("anna@example.com"));
            app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("Hello"));
            app.click(app.item(QStringLiteral("feedbackSubmit")));
            QCOMPARE(textOf(app.waitForItem(outside == Outside::FeedbackAnswer
                                                ? QStringLiteral("feedbackConfirmation")
                                                : QStringLiteral("feedbackError"))),
                     text);
            break;
        }
        // Runs with the view of the chosen case still open, since it can judge only what is on
        // screen.
        const QStringList misread = hostile.misreadings(app, {text});
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(QLatin1Char('\n'))));
    }

    void contentColumnAndTextScale() {
        // A large system font must not change the text size.
        QFont big = QGuiApplication::font();
        // Set on the application before the harness is built, so the views are created under the
        // large font.
        big.setPointSize(24);
        QGuiApplication::setFont(big);
        UiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        QQuickItem *column = app.item(QStringLiteral("desktopColumn"));

        app.window->resize(1000, 700);
        // The column is at most 600 wide and centred: in a window of 1000 it starts at (1000 -
        // 600) / 2 = 200. At 500, below that limit, it takes the whole width.
        QTRY_COMPARE(column->x(), 200.0);
        QCOMPARE(column->width(), 600.0);
        app.window->resize(500, 700);
        QTRY_COMPARE(column->width(), 500.0);

        const QFont font = app.item(QStringLiteral("signInButton"))->property("font").value<QFont>();
        // 14 * 0.85 = 11.9, rounded to 12 pixels. A size taken from the 24-point font set above
        // would differ.
        QCOMPARE(font.pixelSize(), qRound(14 * 0.85));
    }

    void sharedSheetKeepsItsSizesWithinBounds() {
        UiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("signInButton")));
        // The sheet's heights are shares of the window's height, so the 800 has to be in effect
        // before they are checked.
        app.window->resize(600, 800);
        QTRY_COMPARE(app.window->height(), 800);

        QQmlComponent content(&app.engine);
        content.setData("import QtQuick\nItem { objectName: \"sheetContent\" }", QUrl());
        QQmlComponent opener(&app.engine);
        // A small QML object makes the call, since Sheets is reached through a QML import. The
        // fractions 0.1 and 1.0 go past what the sheet allows, so the heights below show its
        // limits.
        opener.setData("import QtQuick\nimport Orvanta\nQtObject {\n"
                       "  function open(host, content) { return Sheets.showControllerBottomSheet(host, "
                       "content, 0.1, 1.0, 0.1) }\n}",
                       QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Opener.qml")));
        // create() returns null if the QML has errors, and the caller owns the result; hence the
        // smart pointer and the error text in the check.
        std::unique_ptr<QObject> helper(opener.create());
        QVERIFY2(helper, qPrintable(opener.errorString()));
        QVariant sheet;
        // Untyped parameters and results of a QML function are QVariant on the C++ side, so the
        // item, the component and the returned sheet are wrapped in one.
        QMetaObject::invokeMethod(
            helper.get(), "open", Q_RETURN_ARG(QVariant, sheet),
            Q_ARG(QVariant, QVariant::fromValue(app.item(QStringLiteral("signInButton")))),
            Q_ARG(QVariant, QVariant::fromValue(&content)));
        auto *popup = sheet.value<QObject *>();
        QVERIFY(popup);
        QVERIFY(app.waitForItem(QStringLiteral("sheetContent")));
        // The sheet opens at 20 % of the window, 800 * 0.2 = 160, and not at the 80 that a
        // fraction of 0.1 would give. Multiplying by 1.0 turns the int from qRound into a double,
        // because QCOMPARE needs both sides to have the same type.
        QTRY_COMPARE(popup->property("height").toReal(), qRound(800 * 0.2) * 1.0);

        // Drag the handle far up: the sheet stops at 98 % of the window. (Once the sheet has
        // slid in: while it enters, its handle is still below the window.)
        QTRY_VERIFY(popup->property("opened").toBool());
        QQuickItem *handleArea = popup->property("contentItem").value<QQuickItem *>();
        // Three pixels below the top edge, in the middle, is where the sheet can be gripped. The
        // point is fixed before the drag, as the item moves along with the sheet.
        const QPoint start = handleArea->mapToScene(QPointF(handleArea->width() / 2, 3)).toPoint();
        QTest::mousePress(app.window, Qt::LeftButton, {}, start);
        // Twenty moves of 40 pixels add up to 800, the full height of the window. Unlimited, the
        // sheet would grow from 160 to 960.
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(app.window, start - QPoint(0, step * 40));
        }
        QTest::mouseRelease(app.window, Qt::LeftButton, {}, start - QPoint(0, 800));
        // The limit is 800 * 0.98 = 784, so a strip of 16 pixels stays free above the sheet.
        QTRY_COMPARE(popup->property("height").toReal(), qRound(800 * 0.98) * 1.0);
    }
};

// Supplies main() with a GUI application. The moc code is included below because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestLoginUi)
#include "test_login_ui.moc"
