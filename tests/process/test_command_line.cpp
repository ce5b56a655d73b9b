/*
 * Checks how the app's arguments turn into one action, an optional server address and the
 * arguments handed on to a supervised child. A data table feeds each argument list to a fresh
 * CommandLine and compares all its answers at once, including that an error text exists exactly
 * when the arguments are refused. A separate test looks at the help and version texts. No app is
 * started; the parser is called directly.
 */
#include "core/build_config.h"
#include "process/command_line.h"
#include "process/log_file_sink.h"

#include <QTest>

using Action = CommandLine::Action;

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("serverOrigin"); // empty: none
        QTest::addColumn<QStringList>("childArguments");

        const QString https = QStringLiteral("https://music.example.com");
        QTest::newRow("nothing") << QStringList{} << Action::Run << QString() << QStringList{};
        // The origin is normalised, so that a path can be appended to it without doubling the
        // slash.
        QTest::newRow("server, trailing slash dropped")
            << QStringList{"--server", https + "/"} << Action::Run << https << QStringList{};
        QTest::newRow("server with port and '='") << QStringList{"--server=http://127.0.0.1:8787"}
                                                  << Action::Run << "http://127.0.0.1:8787" << QStringList{};
        QTest::newRow("server under a path")
            << QStringList{"--server", https + "/venue"} << Action::Run << https + "/venue" << QStringList{};
        // `--supervise` itself must not be handed on, or the child would become a supervisor too.
        QTest::newRow("supervised, the rest handed on")
            << QStringList{"--supervise", "--server", https} << Action::Supervise << https
            << QStringList{"--server", https};
        // A single dash works for the long name as well. The value `offscreen` has to be taken
        // together with `-platform`, or it would count as a stray argument, which is refused.
        QTest::newRow("Qt's own options pass")
            << QStringList{"-platform", "offscreen", "-reverse", "-supervise"} << Action::Supervise
            << QString() << QStringList{"-platform", "offscreen", "-reverse"};
        QTest::newRow("help wins") << QStringList{"--supervise", "--help"} << Action::ShowHelp << QString()
                                   << QStringList{};
        // Help is answered before the server is judged, so a faulty address neither refuses the
        // call nor shows up as an origin.
        QTest::newRow("help even with a bad server")
            << QStringList{"-h", "--server", "ftp://x"} << Action::ShowHelp << QString() << QStringList{};
        QTest::newRow("short version")
            << QStringList{"-v"} << Action::ShowVersion << QString() << QStringList{};

        // An accepted address is http or https with a host and at most a port and a path. These
        // break that in turn: another scheme, no host, no scheme, an empty host before a path, a
        // query, a fragment, a login, and a space in the host.
        for (const char *server : {"ftp://music.example.com", "http://", "music.example.com", "https:///path",
                                   "https://music.example.com/?a=1", "https://music.example.com/#top",
                                   "https://user:pw@music.example.com", "http://exa mple.com"}) {
            QTest::addRow("refused server %s", server)
                << QStringList{"--server", server} << Action::Refuse << QString() << QStringList{};
        }
        QTest::newRow("server without a value")
            << QStringList{"--server"} << Action::Refuse << QString() << QStringList{};
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << Action::Refuse << QString() << QStringList{};
        QTest::newRow("stray argument")
            << QStringList{"player"} << Action::Refuse << QString() << QStringList{};
    }

    void parses() {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, serverOrigin);
        QFETCH(QStringList, childArguments);

        // The program's path comes first, as in the argument list of a running application.
        const CommandLine command(QStringList{QStringLiteral("/opt/orvanta/orvanta")} + arguments);

        QCOMPARE(command.action(), action);
        // No server and an empty one compare equal here, which is how the table writes "none".
        QCOMPARE(command.serverOrigin().value_or(QString()), serverOrigin);
        QCOMPARE(command.childArguments(), childArguments);
        QCOMPARE(command.errorText().isEmpty(), action != Action::Refuse);
    }

    void helpNamesTheLogFolderAndTheOptions() {
        const QString help = CommandLine({QStringLiteral("orvanta"), QStringLiteral("--help")}).helpText();
        for (const QString &expected : {logFolder(), QStringLiteral("--server <url>"),
                                        QStringLiteral("--supervise"), QStringLiteral("--version")}) {
            QVERIFY2(help.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + help));
        }
        // Qt's own options stay out of the help.
        QVERIFY(!help.contains(QStringLiteral("platform")));
        QVERIFY(!help.contains(QStringLiteral("help-all")));
        QCOMPARE(CommandLine({QStringLiteral("orvanta"), QStringLiteral("--version")}).versionText(),
                 QStringLiteral("orvanta ") + appVersion());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
