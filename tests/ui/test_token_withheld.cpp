// The bearer token, repeated in an error by a server or a proxy that echoes the request back (its
// headers dumped in a JSON body, the request as text, the token alone), is withheld from all that
// the error reaches: the player's boot error view, a snack, stderr and the log file. The whole app
// over its real client, against a loopback server.
#include "data/app_role_store.h"
#include "process/log_file_sink.h"
#include "support/captured_log.h"
#include "ui_harness.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

const QString kToken = QStringLiteral("41|Zq8xYwVbN3mTk2Lp");
// The part that makes it a credential.
const QString kSecret = QStringLiteral("Zq8xYwVbN3mTk2Lp");

enum class Echo { HeadersAsJson, RequestAsText, TokenAlone };
enum class Shown { PlayerBootError, ControllerSnack };

LoopbackHttpServer::Reply echoOf(Echo echo, const LoopbackHttpServer::Request &request) {
    switch (echo) {
    case Echo::HeadersAsJson: {
        QJsonObject headers;
        for (const auto &[name, value] : request.headers) {
            headers.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
        }
        const QJsonObject body{{"message", "Bad gateway"}, {"request", QJsonObject{{"headers", headers}}}};
        return {502, QJsonDocument(body).toJson()};
    }
    case Echo::RequestAsText: {
        QByteArray text = "Refused by the gateway:\n" + request.method + ' ' + request.path.toUtf8() + '\n';
        for (const auto &[name, value] : request.headers) {
            text += name + ": " + value + '\n';
        }
        return {400, text, "text/plain"};
    }
    case Echo::TokenAlone:
        // No "Bearer" and no key name beside it: nothing for the log's own masking to go by.
        return {500, "signature check failed for " + request.header("Authorization").mid(7), "text/plain"};
    }
    return {};
}

QString contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

Q_DECLARE_METATYPE(Echo)
Q_DECLARE_METATYPE(Shown)

class TestTokenWithheld : public QObject {
    Q_OBJECT

    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

private slots:
    void theTokenIsWithheldFromAllTheErrorReaches_data() {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<Echo>("echo");
        const std::pair<Shown, const char *> views[] = {{Shown::PlayerBootError, "player boot error"},
                                                        {Shown::ControllerSnack, "controller snack"}};
        const std::pair<Echo, const char *> echoes[] = {{Echo::HeadersAsJson, "headers as JSON"},
                                                        {Echo::RequestAsText, "request as text"},
                                                        {Echo::TokenAlone, "the token alone"}};
        for (const auto &[view, viewName] : views) {
            for (const auto &[echo, echoName] : echoes) {
                QTest::addRow("%s · %s", viewName, echoName) << view << echo;
            }
        }
    }

    void theTokenIsWithheldFromAllTheErrorReaches() {
        QFETCH(Shown, shown);
        QFETCH(Echo, echo);
        QTemporaryDir logs;
        const QString logPath = logs.filePath(QStringLiteral("orvanta.log"));
        // Before the sink: what the sink hands on to the handler that writes stderr.
        CapturedLog stderrSide;
        LogFileSink logFile(logPath);
        QVERIFY(logFile.isOpen());
        const bool player = shown == Shown::PlayerBootError;
        AppRoleStore::write(player ? QStringLiteral("player") : QStringLiteral("controller"));
        UiHarness app(kToken);
        const QString path =
            player ? QStringLiteral("/api/app/init") : QStringLiteral("/api/player/remote-commands");
        const auto echoing = [echo](const LoopbackHttpServer::Request &request) {
            return echoOf(echo, request);
        };

        QString said;
        if (player) {
            app.server.on("GET", path, echoing);
            QVERIFY(app.start());
            said = textOf(app.waitForItem(QStringLiteral("bootErrorText"))) + QLatin1Char('\n') +
                   textOf(app.waitForItem(QStringLiteral("serverAnswer")));
        } else {
            LoopbackVenue().serveFrom(app.server);
            app.server.on("POST", path, echoing);
            QVERIFY(app.start());
            QVERIFY(app.waitForItem(QStringLiteral("controllerTrackRow"), 10000));
            app.click(app.item(QStringLiteral("nextButton")));
            QVERIFY(app.waitForItem(QStringLiteral("snackBar"), 10000));
            said = app.shell.snacks()->current();
        }

        // The server had the token, and said it back.
        const QList<LoopbackHttpServer::Request> requests = app.server.requestsTo(path);
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().header("Authorization"), "Bearer " + kToken.toUtf8());
        QVERIFY2(!said.trimmed().isEmpty(), "the user is told nothing");
        QVERIFY2(!said.contains(kSecret), qPrintable(said));
        // The failure was logged, without the token.
        const QString stderrText = stderrSide.lines().join(QLatin1Char('\n'));
        QVERIFY2(stderrText.contains(QStringLiteral("✗ ")) && stderrText.contains(path),
                 qPrintable(stderrText));
        QVERIFY2(!stderrText.contains(kSecret), qPrintable(stderrText));
        const QString file = contentOf(logPath);
        QVERIFY2(file.contains(path), qPrintable(file));
        QVERIFY2(!file.contains(kSecret), qPrintable(file));
    }
};

QTEST_MAIN(TestTokenWithheld)
#include "test_token_withheld.moc"
