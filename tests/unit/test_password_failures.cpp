// Every form where the user types a password, failing every way the server or the network can
// fail it: the sign-in, and the controller's password sheets (the signed-in user's own and another
// login's). Whatever comes back, even a server that repeats the password in its answer, neither
// what the user is shown nor any log line (as Qt's handler gets it, and as the log file keeps it)
// holds the password. Real state objects and the real client, against a loopback server.

#include "components/snack_messages.h"
#include "controller_settings_state.h"
#include "data/api_client.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "login_screen_state.h"
#include "process/log_file_sink.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A space and signs, as passwords have them.
const QString kPassword = QStringLiteral("Tr0ub4dor&3 horse/bat");
const QByteArray kEchoMark = "{password}";

enum class Form { SignIn, OwnPassword, MemberPassword };
// How the request fails: an answer, a connection closed before any answer, or nobody there.
enum class Transport { Answer, Dropped, Refused };

struct Failure {
    const char *name;
    Transport transport;
    int status;
    QByteArray contentType;
    // `{password}` stands for the password as the server received it.
    QByteArray body;
    // A part of the server's wording the user must still be shown; empty where the client words it.
    QString kept;
};

const QByteArray kJson = "application/json";

const Failure kFailures[] = {
    {"401", Transport::Answer, 401, kJson, R"({"message":"Unauthenticated."})", "Unauthorized"},
    {"422 validation", Transport::Answer, 422, kJson,
     R"({"message":"The given data was invalid.","errors":{"password":["The password must be at least 12 characters."]}})",
     "at least 12 characters"},
    {"500 with a body", Transport::Answer, 500, kJson,
     R"({"message":"Server Error","exception":"QueryException"})", "Server Error"},
    {"connection dropped", Transport::Dropped, 0, kJson, "", ""},
    {"nobody listening", Transport::Refused, 0, kJson, "", ""},
    {"422 message repeats the password", Transport::Answer, 422, kJson,
     R"({"message":"The password {password} is invalid"})", "is invalid"},
    {"422 errors repeat the password", Transport::Answer, 422, kJson,
     R"({"message":"The given data was invalid.","errors":{"password":["{password} is too common"]}})",
     "is too common"},
    {"500 dumps the request", Transport::Answer, 500, kJson,
     R"x({"message":"SQLSTATE[22001]: value too long ('cafe', '{password}')","request":{"login":"cafe","password":"{password}"}})x",
     "SQLSTATE[22001]"},
    {"500 text repeats the password", Transport::Answer, 500, "text/plain", "could not hash {password}",
     "could not hash"},
    {"401 repeats the password", Transport::Answer, 401, kJson,
     R"({"message":"Wrong password {password}","password":"{password}"})", "Unauthorized"},
};

QString pathOf(Form form) {
    switch (form) {
    case Form::SignIn:
        return QStringLiteral("/api/auth/login");
    case Form::OwnPassword:
        return QStringLiteral("/api/app/controller/password");
    case Form::MemberPassword:
        return QStringLiteral("/api/app/controller/users/4/password");
    }
    return QString();
}

QString passwordSent(const LoopbackHttpServer::Request &request) {
    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("password")).toString();
}

// A local port where nothing listens.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The sign-in screen and the controller's settings page over one real client, with the app's
// snack messages where the page's messages go, and every log line captured.
struct PasswordForms {
    QTemporaryDir logs;
    LogFileSink logFile{logs.filePath(QStringLiteral("orvanta.log"))};
    CapturedLog log;
    LoopbackHttpServer server;
    AppServerProfile profile;
    ApiClient api{std::make_unique<MemoryTokenStore>(QStringLiteral("session-token"))};
    AuthRepositoryImpl auth{&api};
    PlayerRepositoryImpl repository{&api};
    // Takes each connection and closes it once the request has come, without a word.
    QTcpServer dropper;
    SnackMessages snacks;
    QStringList snacksShown;
    LoginScreenState login;
    ControllerSettingsState settings{&repository, CurrentUserPayload{1, QStringLiteral("me")}};

    PasswordForms()
        : login(
              &auth, {}, AppServerProfile(), [](const AppServerProfile &) {}, [] {}) {
        profile.id = QStringLiteral("loopback");
        profile.apiBaseUrl = server.origin();
        api.setActiveServer(profile);
        server.on(
            "GET", QStringLiteral("/api/app/controller/location-users"),
            LoopbackHttpServer::Reply{200, R"({"users":[{"id":1,"login":"me"},{"id":4,"login":"bar"}]})"});
        // As the settings page's view does.
        QObject::connect(&settings, &ControllerSettingsState::message, &snacks, &SnackMessages::show);
        QObject::connect(&snacks, &SnackMessages::currentChanged, [this] {
            if (snacks.showing()) {
                snacksShown << snacks.current();
            }
        });
    }

    void answer(const QString &path, const Failure &failure) {
        server.on("POST", path, [failure](const LoopbackHttpServer::Request &request) {
            LoopbackHttpServer::Reply reply{failure.status, failure.body, failure.contentType};
            reply.body.replace(kEchoMark, passwordSent(request).toUtf8());
            return reply;
        });
    }

    // From now on the requests go where `transport` fails them.
    void failConnections(Transport transport) {
        quint16 port = closedPort();
        if (transport == Transport::Dropped) {
            dropper.listen(QHostAddress::LocalHost);
            QObject::connect(&dropper, &QTcpServer::newConnection, [this] {
                while (QTcpSocket *socket = dropper.nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->close();
                    });
                }
            });
            port = dropper.serverPort();
        }
        AppServerProfile elsewhere = profile;
        elsewhere.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        api.setActiveServer(elsewhere);
    }

    QString logFileText() const {
        QFile file(logs.filePath(QStringLiteral("orvanta.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(Transport)

class TestPasswordFailures : public QObject {
    Q_OBJECT
private slots:
    void thePasswordIsNeitherShownNorLogged_data() {
        QTest::addColumn<Form>("form");
        QTest::addColumn<int>("failure");
        const std::pair<Form, const char *> forms[] = {{Form::SignIn, "sign-in"},
                                                       {Form::OwnPassword, "own password"},
                                                       {Form::MemberPassword, "member password"}};
        for (const auto &[form, formName] : forms) {
            for (int i = 0; i < int(std::size(kFailures)); ++i) {
                QTest::addRow("%s · %s", formName, kFailures[i].name) << form << i;
            }
        }
    }

    void thePasswordIsNeitherShownNorLogged() {
        QFETCH(Form, form);
        QFETCH(int, failure);
        const Failure &fails = kFailures[failure];
        PasswordForms forms;
        QVERIFY(forms.logFile.isOpen());
        const QString path = pathOf(form);
        forms.answer(path, fails);

        QStringList shown;
        if (form == Form::SignIn) {
            if (fails.transport != Transport::Answer) {
                forms.failConnections(fails.transport);
            }
            forms.login.setLogin(QStringLiteral("cafe"));
            forms.login.setPassword(kPassword);
            forms.login.submit();
            QVERIFY(forms.login.busy());
            QTRY_VERIFY_WITH_TIMEOUT(!forms.login.busy(), 20'000);
            QVERIFY(forms.login.hasError());
            shown << forms.login.error();
        } else {
            forms.settings.start();
            QTRY_VERIFY(!forms.settings.loading());
            QVERIFY(!forms.settings.hasError());
            if (fails.transport != Transport::Answer) {
                forms.failConnections(fails.transport);
            }
            if (form == Form::OwnPassword) {
                forms.settings.openOwnSheet();
            } else {
                forms.settings.openMemberSheet(0);
            }
            forms.settings.submit(kPassword);
            QVERIFY(forms.settings.saving());
            QTRY_VERIFY_WITH_TIMEOUT(!forms.settings.saving(), 20'000);
            // A failure keeps the sheet and says why in a snack.
            QVERIFY(forms.settings.sheetOpen());
            QCOMPARE(forms.snacksShown.size(), 1);
            shown = forms.snacksShown;
        }

        if (fails.transport == Transport::Answer) {
            const QList<LoopbackHttpServer::Request> requests = forms.server.requestsTo(path);
            QCOMPARE(requests.size(), 1);
            QCOMPARE(passwordSent(requests.first()), kPassword);
        }
        const QString said = shown.join(QLatin1Char('\n'));
        QVERIFY2(!said.trimmed().isEmpty(), "the user is told nothing");
        QVERIFY2(!said.contains(kPassword), qPrintable(said));
        if (!fails.kept.isEmpty()) {
            QVERIFY2(said.contains(fails.kept), qPrintable(said));
        }

        // The failure was logged, without the password.
        const QStringList failureLines = forms.log.matching(QStringLiteral("✗ ")).filter(path);
        QVERIFY2(!failureLines.isEmpty(), qPrintable(forms.log.lines().join(QLatin1Char('\n'))));
        const QStringList leaked = forms.log.matching(kPassword);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
        const QString file = forms.logFileText();
        QVERIFY(file.contains(path));
        QVERIFY2(!file.contains(kPassword), qPrintable(file));
    }
};

QTEST_GUILESS_MAIN(TestPasswordFailures)
#include "test_password_failures.moc"
