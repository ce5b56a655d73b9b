/*
 * Checks the sink that writes the app's log messages to a file and hands them on to the message
 * handler that was there before it. Each test installs a CapturedLog first and opens a LogFileSink
 * over it, in that order, so a message sent through AppDebug or qWarning() lands both in the file
 * and in the capture that stands for stderr. One test drives rotation across a close and reopen of
 * the same file; the other feeds messages with and without secrets and checks what both ends
 * received.
 */
#include "core/app_debug.h"
#include "process/log_file_sink.h"
#include "support/captured_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// How a line reaches Qt's message handler: an app channel, or Qt's own way of warning, with
// or without QDebug's quoting.
enum class Channel { AppDebugApi, AppDebugPlayer, QtWarning, QtWarningQuoted };

void logThrough(Channel channel, const QString &text) {
    switch (channel) {
    case Channel::AppDebugApi:
        AppDebug::logApi(text);
        break;
    case Channel::AppDebugPlayer:
        AppDebug::logPlayer(text);
        break;
    case Channel::QtWarning:
        qWarning().noquote() << text;
        break;
    case Channel::QtWarningQuoted:
        // QDebug puts the text in quotes and escapes the quotes inside, so `{"token":` arrives as
        // `"{\"token\":`; the redaction has to catch secrets in that form too.
        qWarning() << text;
        break;
    }
}

QString contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Lets QTest columns hold a Channel; the macro has to stand at global scope, hence after the
// namespace.
Q_DECLARE_METATYPE(Channel)

class TestLogFile : public QObject {
    Q_OBJECT
private slots:
    // Lines of about 90 bytes against a limit of 1000: a dozen rotations, then a restart of the
    // app that appends to the file it finds.
    void rotatesKeepingTheNewestLines() {
        QTemporaryDir dir;
        // The test does not make the `logs` folder; the sink has to create it.
        const QString path = dir.filePath(QStringLiteral("logs/orvanta.log"));
        CapturedLog stderrSide("orvanta");
        const QString filler(40, QLatin1Char('x'));
        const QRegularExpression linePattern(QStringLiteral(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) D orvanta line (\d+) x+$)"));

        // Reads the files oldest first, `.2` down to the one being written, and wants the line
        // numbers to rise by one across file borders: a line lost, doubled or split by a rotation
        // breaks the run. The first number is left open, as older lines have been dropped.
        const auto check = [&](int lastLine) {
            QCOMPARE(QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files),
                     (QStringList{"orvanta.log", "orvanta.log.1", "orvanta.log.2"}));
            QList<int> numbers;
            for (const char *name : {"orvanta.log.2", "orvanta.log.1", "orvanta.log"}) {
                const QString content =
                    contentOf(dir.filePath(QStringLiteral("logs/") + QLatin1String(name)));
                // The limit is in bytes, so the text is measured as UTF-8, not in QChars.
                QVERIFY2(content.size() > 0 && content.toUtf8().size() <= 1000, qPrintable(name));
                for (const QString &line : content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    const QRegularExpressionMatch match = linePattern.match(line);
                    // A failed check inside the lambda returns from the lambda alone, which is why
                    // the caller asks currentTestFailed() before going on.
                    QVERIFY2(match.hasMatch(), qPrintable(line));
                    numbers.append(match.captured(2).toInt());
                }
            }
            QCOMPARE(numbers.constLast(), lastLine);
            for (qsizetype i = 1; i < numbers.size(); ++i) {
                QCOMPARE(numbers[i], numbers[i - 1] + 1);
            }
        };

        {
            // At most 1000 bytes a file and three files in all, the current one included.
            LogFileSink sink(path, 1000, 3);
            QVERIFY(sink.isOpen());
            for (int i = 0; i < 120; ++i) {
                AppDebug::log(QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) + filler);
            }
        }
        check(119);
        if (QTest::currentTestFailed()) {
            return;
        }
        {
            LogFileSink sink(path, 1000, 3);
            for (int i = 120; i < 150; ++i) {
                AppDebug::log(QStringLiteral("line %1 ").arg(i) + filler);
            }
        }
        check(149);
        // The messages still went on to the handler before the sink (stderr).
        QCOMPARE(stderrSide.lines().size(), 150);
    }

    // The file and stderr (which the supervisor hands on to the session's log) alike.
    void secretsReachNeitherTheFileNorStderr_data() {
        QTest::addColumn<Channel>("channel");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("authorization header in a request line")
            << Channel::AppDebugApi
            << "→ GET http://127.0.0.1:8787/api/app/init · Authorization: Bearer 12|s3cr3tT0ken · x-locale: "
               "en"
            << QStringList{"s3cr3tT0ken"}
            << QStringList{"→ GET http://127.0.0.1:8787/api/app/init · Authorization: [redacted]",
                           "x-locale: en"};
        QTest::newRow("bearer token in a Qt warning")
            << Channel::QtWarning << "request refused for Bearer 7|Zq8xYwVb; retrying"
            << QStringList{"Zq8xYwVb"} << QStringList{"request refused for Bearer [redacted]; retrying"};
        // The header name is in lower case and the scheme is not Bearer; redaction must also stop
        // before the next header.
        QTest::newRow("basic authorization among headers")
            << Channel::AppDebugApi
            << "headers: {accept: application/json, authorization: Basic dXNlcjpwYXNz, x-locale: en}"
            << QStringList{"dXNlcjpwYXNz"} << QStringList{"accept: application/json", "x-locale: en}"};
        QTest::newRow("password in an error body")
            << Channel::AppDebugApi
            << "✗ 422 /auth/login · type=badResponse\n↳ {\n    \"login\": \"demo-player\",\n    "
               "\"password\": "
               "\"hunter2!\"\n}"
            << QStringList{"hunter2!"}
            << QStringList{"✗ 422 /auth/login · type=badResponse", "\"login\": \"demo-player\","};
        QTest::newRow("token in a sign-in answer")
            << Channel::AppDebugApi << "← {\"token\":\"44|Lq9s8d7f6g\",\"app_role\":\"player\"}"
            << QStringList{"Lq9s8d7f6g"} << QStringList{"\"app_role\":\"player\"}"};
        // QDebug's escaped quotes end up in the log, so the kept parts are bare words rather than
        // pieces of JSON.
        QTest::newRow("token quoted by QDebug")
            << Channel::QtWarningQuoted << "{\"token\":\"44|Lq9s8d7f6g\",\"app_role\":\"player\"}"
            << QStringList{"Lq9s8d7f6g"} << QStringList{"app_role", "player"};
        QTest::newRow("access token and new password")
            << Channel::AppDebugApi
            << "{\"access_token\": \"ya29.a0AfH6SM\", \"expires_in\": 3599, \"new_password\": \"Tr0ub4dor\"}"
            << QStringList{"ya29.a0AfH6SM", "Tr0ub4dor"} << QStringList{"\"expires_in\": 3599"};
        // The query goes as a whole, names included: X-Amz-Algorithm is listed to prove that not
        // even a parameter's name is left after the `?`.
        QTest::newRow("presigned storage URL")
            << Channel::AppDebugPlayer
            << "⬇ https://bucket.s3.eu-west-1.amazonaws.com/audio/t1.mp3?X-Amz-Algorithm=AWS4-HMAC-SHA256"
               "&X-Amz-Credential=AKIAEXAMPLE%2F20250101&X-Amz-Signature=9f86d081884c7d65 failed"
            << QStringList{"AKIAEXAMPLE", "9f86d081884c7d65", "X-Amz-Algorithm"}
            << QStringList{"⬇ https://bucket.s3.eu-west-1.amazonaws.com/audio/t1.mp3?[redacted] failed"};
        QTest::newRow("the demo service's signed audio URL")
            << Channel::AppDebugPlayer
            << "GET http://127.0.0.1:8787/storage/audio/t1.mp3?expires=1767225600&signature=5d41402abc4b2a76 "
               "→ 403"
            << QStringList{"5d41402abc4b2a76", "1767225600"}
            << QStringList{"GET http://127.0.0.1:8787/storage/audio/t1.mp3?[redacted] → 403"};
        QTest::newRow("signed path in a Qt warning")
            << Channel::QtWarning
            << "QNetworkReply: /storage/audio/t2.mp3?signature=abc123def&expires=1 unreachable"
            << QStringList{"abc123def"}
            << QStringList{"QNetworkReply: /storage/audio/t2.mp3?[redacted] unreachable"};
        // What is no secret stays, for the log to be of use.
        QTest::newRow("an ordinary query")
            << Channel::AppDebugApi << "→ GET http://127.0.0.1:8787/api/controller/tracks?q=jazz&page=2"
            << QStringList{}
            << QStringList{"→ GET http://127.0.0.1:8787/api/controller/tracks?q=jazz&page=2"};
        // The words alone, with no value after them, must not trigger redaction.
        QTest::newRow("words about tokens")
            << Channel::AppDebugApi
            << "⚠️ protected token storage unavailable, authorization kept in memory" << QStringList{}
            << QStringList{"⚠️ protected token storage unavailable, authorization kept in memory"};
    }

    void secretsReachNeitherTheFileNorStderr() {
        QFETCH(Channel, channel);
        QFETCH(QString, text);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("orvanta.log"));
        // Before the sink: what the sink hands on to the handler that writes stderr.
        CapturedLog stderrSide;
        LogFileSink sink(path);

        logThrough(channel, text);

        // Read while the sink is open: every line is written through, none held back in a buffer.
        const QString file = contentOf(path);
        const QString stderrText = stderrSide.lines().join(QLatin1Char('\n'));
        for (const QString &secret : secrets) {
            QVERIFY2(!file.contains(secret), qPrintable(file));
            QVERIFY2(!stderrText.contains(secret), qPrintable(stderrText));
        }
        for (const QString &part : kept) {
            QVERIFY2(file.contains(part), qPrintable(file));
            QVERIFY2(stderrText.contains(part), qPrintable(stderrText));
        }
        // One timestamped line for each line of the message.
        QCOMPARE(file.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')) + 1);
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "test_log_file.moc"
