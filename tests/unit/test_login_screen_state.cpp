/*
 * Drives the sign-in screen's state and its feedback form through the real client and repository,
 * with a loopback HTTP server giving canned answers. A test registers a reply for a path, fills in
 * the state, submits, and then checks both what the state shows and what the server received.
 * Submitting returns while the request is still running, so results are polled for through the
 * event loop, whereas the busy flags and the field errors are checked straight after the call.
 * Each test builds its own fixture, so no requests or callbacks carry over.
 */
#include "data/api_client.h"
#include "data/repositories/auth_repository_impl.h"
#include "feedback_form_state.h"
#include "login_screen_state.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// A body that is not a JSON object gives an empty object, so the comparisons on its fields fail
// instead of crashing.
QJsonObject bodyOf(const LoopbackHttpServer::Request &request) {
    return QJsonDocument::fromJson(request.body).object();
}

// A login screen over a real client and repository, against a loopback server.
struct LoginFixture {
    // The order of the members is needed: the repository takes a pointer to the client, and the
    // login state takes one to the repository. They are destroyed in reverse, so each user goes
    // before what it points to, and the two callback targets below outlive the login state that
    // fills them.
    LoopbackHttpServer server;
    ApiClient api{std::make_unique<MemoryTokenStore>()};
    AuthRepositoryImpl auth{&api};
    QList<AppServerProfile> chosenServers;
    int loggedIn = 0;
    LoginScreenState login;

    // Builds a profile whose name follows from its id, such as "Server a" for "a". The address is
    // a filler; the constructor replaces it for the profile that requests go to.
    static AppServerProfile profile(const QString &id) {
        AppServerProfile result;
        result.id = id;
        result.name = QStringLiteral("Server ") + id;
        result.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
        return result;
    }

    LoginFixture()
        : login(
              &auth, {profile("a"), profile("b")}, profile("a"),
              [this](const AppServerProfile &chosen) { chosenServers.append(chosen); },
              [this] { ++loggedIn; }) {
        // The client gets a profile with the same id as the screen's current one, but with the
        // loopback server's address, so requests end up at the test server.
        AppServerProfile active = profile("a");
        active.apiBaseUrl = server.origin();
        api.setActiveServer(active);
    }
};

} // namespace

class TestLoginScreenState : public QObject {
    Q_OBJECT
private slots:
    // Pairs the role picked on the screen with the text expected for it in the request.
    void signsInWithTrimmedLoginAndPasswordAsTyped_data() {
        QTest::addColumn<LoginScreenState::Role>("role");
        QTest::addColumn<QString>("wireRole");
        QTest::newRow("player") << LoginScreenState::Role::Player << "player";
        QTest::newRow("controller") << LoginScreenState::Role::Controller << "controller";
    }

    void signsInWithTrimmedLoginAndPasswordAsTyped() {
        QFETCH(LoginScreenState::Role, role);
        QFETCH(QString, wireRole);
        LoginFixture fixture;
        // The reply says "player" in both rows, so the controller row can pass only through what
        // was sent, not through what came back.
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{200, R"({"token":"t","app_role":"player"})"});
        fixture.login.setRole(role);
        fixture.login.setLogin(QStringLiteral("  cafe  "));
        fixture.login.setPassword(QStringLiteral(" secret "));
        // Attached before submit(), because the first change happens inside that call.
        QSignalSpy busy(&fixture.login, &LoginScreenState::busyChanged);

        fixture.login.submit();

        QVERIFY(fixture.login.busy());
        QTRY_COMPARE(fixture.loggedIn, 1);
        QTRY_VERIFY(!fixture.login.busy());
        // Two changes: one to busy and one back. A third would mean the flag flickered during a
        // single sign-in.
        QCOMPARE(busy.count(), 2);
        const QJsonObject sent = bodyOf(fixture.server.requestsTo(QStringLiteral("/api/auth/login")).first());
        QCOMPARE(sent.value("login").toString(), QStringLiteral("cafe"));
        // Spaces can be part of a password, so they must reach the server, while those around the
        // login are cut.
        QCOMPARE(sent.value("password").toString(), QStringLiteral(" secret "));
        QCOMPARE(sent.value("app_role").toString(), wireRole);
        QVERIFY(!fixture.login.hasError());
    }

    void failedSignInShowsTheReason_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // With both present, the field's own error is shown and the general "Invalid data." is
        // not.
        QTest::newRow("validation")
            << 422
            << QByteArray(
                   R"({"message":"Invalid data.","errors":{"login":["These credentials do not match our records."]}})")
            << "These credentials do not match our records.";
        // An empty object has no message to show, so this row and the next expect the client's own
        // wording, chosen by status.
        QTest::newRow("unauthorized") << 401 << QByteArray("{}") << "Unauthorized. Please sign in again.";
        QTest::newRow("server error") << 503 << QByteArray("{}") << "Server error (503).";
    }

    void failedSignInShowsTheReason() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        LoginFixture fixture;
        fixture.server.on("POST", QStringLiteral("/api/auth/login"), LoopbackHttpServer::Reply{status, body});
        fixture.login.setLogin(QStringLiteral("cafe"));

        fixture.login.submit();

        QTRY_VERIFY(fixture.login.hasError());
        QCOMPARE(fixture.login.error(), error);
        // The error and the end of the busy state must show together; this is read without polling
        // once the error is there.
        QVERIFY(!fixture.login.busy());
        QCOMPARE(fixture.loggedIn, 0);
        // A failure leaves the typed login in place, so the user can try again without retyping
        // it.
        QCOMPARE(fixture.login.login(), QStringLiteral("cafe"));

        // The next attempt clears the message while it runs.
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{200, R"({"token":"t"})", "application/json", 200});
        fixture.login.submit();
        // Checked right after submit(), so the old message must be cleared when the request
        // starts, not when its answer comes.
        QVERIFY(!fixture.login.hasError());
        QTRY_COMPARE(fixture.loggedIn, 1);
    }

    void aSecondSubmitWhileSigningInIsIgnored() {
        LoginFixture fixture;
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{200, R"({"token":"t"})", "application/json", 200});
        fixture.login.setLogin(QStringLiteral("cafe"));

        fixture.login.submit();
        fixture.login.submit(); // Enter pressed again while the first runs

        QTRY_COMPARE(fixture.loggedIn, 1);
        QTRY_VERIFY(!fixture.login.busy());
        // Counted after the sign-in has finished. One callback alone would not prove this, as a
        // second request could have been sent and its answer dropped.
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
    }

    void roleIsFixedWhileBusy() {
        LoginFixture fixture;
        // A refusal ends the request without signing in, so the same screen can show that the role
        // may be changed again afterwards.
        fixture.server.on("POST", QStringLiteral("/api/auth/login"),
                          LoopbackHttpServer::Reply{401, "{}", "application/json", 200});
        fixture.login.submit();
        // Ignored without any error while the request runs: the role stays at Player, the one the
        // request was started with.
        fixture.login.setRole(LoginScreenState::Role::Controller);
        QCOMPARE(fixture.login.role(), LoginScreenState::Role::Player);
        QTRY_VERIFY(!fixture.login.busy());
        fixture.login.setRole(LoginScreenState::Role::Controller);
        QCOMPARE(fixture.login.role(), LoginScreenState::Role::Controller);
    }

    void serverMenuPicksOnlyAnotherProfile() {
        LoginFixture fixture;
        QCOMPARE(fixture.login.serverNames(), QStringList({"Server a", "Server b"}));
        QCOMPARE(fixture.login.currentServerIndex(), 0);

        // Index 0 is the current server and 7 is past the end of the two profiles. Neither may
        // reach the callback.
        fixture.login.chooseServer(0);
        fixture.login.chooseServer(7);
        QVERIFY(fixture.chosenServers.isEmpty());

        fixture.login.chooseServer(1);
        QCOMPARE(fixture.chosenServers.size(), 1);
        QCOMPARE(fixture.chosenServers.first().id, QStringLiteral("b"));
    }

    void languageMenuListsTheNineInChooserOrder() {
        LoginFixture fixture;
        QCOMPARE(fixture.login.languageCodes(),
                 QStringList({"en", "ru", "es", "de", "fr", "it", "hy", "ar", "kk"}));
        // A known code gives the id of its label, while an unknown one such as "zh" comes back
        // unchanged, so the menu still has something to show.
        QCOMPARE(LoginScreenState::localeLabelId(QStringLiteral("hy")), QStringLiteral("localeArmenian"));
        QCOMPARE(LoginScreenState::localeLabelId(QStringLiteral("zh")), QStringLiteral("zh"));
    }

    // The expected errors are listed in the order name, email, message, with an empty text for a
    // field that passes.
    void feedbackRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("errors");

        const QString required = QStringLiteral("controllerValidationRequired");
        QTest::newRow("all blank") << ""
                                   << ""
                                   << "" << QStringList{required, required, required};
        // Spaces and line breaks count as blank, so this row expects the same three errors as the
        // empty one.
        QTest::newRow("blanks only") << "  "
                                     << "  "
                                     << " \n " << QStringList{required, required, required};
        QTest::newRow("email without @") << "Anna"
                                         << "anna.example.com"
                                         << "Hi" << QStringList{"", "feedbackEmailInvalid", ""};
        // The email rule asks for no more than an @ sign: " @ " passes although nothing stands on
        // either side of it. The real check is left to the server.
        QTest::newRow("a lone @ passes") << "Anna"
                                         << " @ "
                                         << "Hi" << QStringList{"", "", ""};
    }

    void feedbackRules() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, message);
        QFETCH(QStringList, errors);
        LoginFixture fixture;
        // Registered for the invalid rows too, though none of them should reach it.
        fixture.server.on("POST", QStringLiteral("/api/feedback"), LoopbackHttpServer::Reply{200, "{}"});
        FeedbackFormState form(&fixture.auth);
        form.setName(name);
        form.setEmail(email);
        form.setMessage(message);

        form.submit();

        // The fields are checked inside submit(), before any network traffic, so the errors can be
        // compared at once.
        QCOMPARE(QStringList({form.nameErrorId(), form.emailErrorId(), form.messageErrorId()}), errors);
        const bool valid = errors == QStringList{"", "", ""};
        if (valid) {
            QTRY_VERIFY(form.sent());
        } else {
            // Gives a request sent by mistake time to arrive; without the wait, the count of 0
            // below could pass too early.
            QTest::qWait(50);
        }
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/feedback")).size(), valid ? 1 : 0);
    }

    void feedbackSendsTrimmedFieldsAndShowsTheConfirmation_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("server message")
            << QByteArray(R"({"message":"Thanks, we will write back."})") << "Thanks, we will write back.";
        // Without a usable message from the server, the form falls back to its own text. The next
        // row shows that a message of spaces counts as missing.
        QTest::newRow("no message") << QByteArray("{}") << "Message sent successfully.";
        QTest::newRow("blank message") << QByteArray(R"({"message":"  "})") << "Message sent successfully.";
    }

    void feedbackSendsTrimmedFieldsAndShowsTheConfirmation() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, confirmation);
        LoginFixture fixture;
        // The form is never told the language. It is set on the client, and the request must still
        // carry it as "locale".
        fixture.api.setLocaleCode(QStringLiteral("ru"));
        fixture.server.on("POST", QStringLiteral("/api/feedback"), LoopbackHttpServer::Reply{200, answer});
        FeedbackFormState form(&fixture.auth);
        form.setName(QStringLiteral(" Anna "));
        form.setEmail(QStringLiteral(" anna@example.com "));
        form.setMessage(QStringLiteral(" The music stopped. "));

        form.submit();

        QVERIFY(form.sending());
        QTRY_VERIFY(form.sent());
        // Checked as soon as sent() turns true, so the message has to be set by then.
        QCOMPARE(form.successMessage(), confirmation);
        QVERIFY(!form.sending());
        const QJsonObject sent = bodyOf(fixture.server.requestsTo(QStringLiteral("/api/feedback")).first());
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Anna"));
        QCOMPARE(sent.value("email").toString(), QStringLiteral("anna@example.com"));
        QCOMPARE(sent.value("message").toString(), QStringLiteral("The music stopped."));
        QCOMPARE(sent.value("locale").toString(), QStringLiteral("ru"));
    }

    void failedFeedbackKeepsTheFormAndSendsOnlyOnce() {
        LoginFixture fixture;
        fixture.server.on("POST", QStringLiteral("/api/feedback"),
                          LoopbackHttpServer::Reply{
                              422, R"({"message":"x","errors":{"email":["The email is not accepted."]}})",
                              "application/json", 200});
        FeedbackFormState form(&fixture.auth);
        form.setName(QStringLiteral("Anna"));
        // Passes the form's own rule because it has an @, so the request goes out and the refusal
        // comes from the server.
        form.setEmail(QStringLiteral("a@b"));
        form.setMessage(QStringLiteral("Hi"));

        form.submit();
        form.submit(); // while sending: ignored

        QTRY_VERIFY(form.hasError());
        // As with sign-in, the field's error is preferred to the general message, here "x".
        QCOMPARE(form.error(), QStringLiteral("The email is not accepted."));
        QVERIFY(!form.sending());
        QVERIFY(!form.sent());
        // The form keeps its fields after a failure, so the text can be corrected and sent again.
        QCOMPARE(form.email(), QStringLiteral("a@b"));
        QCOMPARE(fixture.server.requestsTo(QStringLiteral("/api/feedback")).size(), 1);
    }

    void reopenedFeedbackSheetStartsEmpty() {
        LoginFixture fixture;
        fixture.login.openFeedbackSheet();
        // A QPointer turns null when its object is destroyed, which is how the test sees the old
        // form go.
        QPointer<FeedbackFormState> first = fixture.login.feedbackForm();
        first->setName(QStringLiteral("Anna"));

        fixture.login.closeFeedbackSheet();
        QVERIFY(!fixture.login.feedbackForm());
        // Closing detaches the form at once, but the object itself may be deleted later from the
        // event loop, so this is polled.
        QTRY_VERIFY(!first);
        fixture.login.openFeedbackSheet();

        QVERIFY(fixture.login.feedbackForm());
        // An empty name shows that reopening made a new form and did not bring the old one back.
        QCOMPARE(fixture.login.feedbackForm()->name(), QString());
    }
};

QTEST_GUILESS_MAIN(TestLoginScreenState)
#include "test_login_screen_state.moc"
