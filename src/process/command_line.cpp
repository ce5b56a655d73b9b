/*
 * Turns the argument list into a single action and the data it needs. The constructor does the
 * whole parse and settles the action, the server origin, the child's arguments or the error text.
 * answer() works from that result: help, version and refusal print and yield an exit status, while
 * running and supervising print nothing there and are the caller's to carry out.
 */
#include "command_line.h"

#include "core/build_config.h"
#include "log_file_sink.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

namespace {

const QString kHelp = QStringLiteral("help");
const QString kSupervise = QStringLiteral("supervise");
const QString kServer = QStringLiteral("server");

// Qt's own options, which the GUI application takes from the same command line.
const QStringList kQtValueOptions{
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("display"),
    QStringLiteral("session"),         QStringLiteral("qmljsdebugger"),
};
const QStringList kQtFlagOptions{QStringLiteral("reverse")};

std::optional<QString> originOf(const QString &text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    QString origin = url.toString();
    // One slash is removed, so a path ending in two keeps one.
    if (origin.endsWith(QLatin1Char('/'))) {
        origin.chop(1);
    }
    return origin;
}

void print(std::FILE *stream, const QString &text) {
    std::fputs(qPrintable(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')), stream);
}

} // namespace

QStringList CommandLine::argumentsOf(int argc, char **argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

CommandLine::CommandLine(const QStringList &arguments) {
    // "-platform offscreen" as Qt spells its options.
    _parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    _parser.setApplicationDescription(
        QStringLiteral("Orvanta: the venue's music player, or the staff's remote control.\n"
                       "Log files: %1")
            .arg(logFolder()));
    // Not addHelpOption(): its --help-all needs an application object to answer.
    _parser.addOption(
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Displays help on command line options.")});
    _parser.addVersionOption();
    _parser.addOption({kSupervise, QStringLiteral("Run the app as a child process and start it again when it "
                                                  "crashes or fails; a normal quit ends both.")});
    _parser.addOption({kServer,
                       QStringLiteral("Use the service at <url> (http or https) for this run instead of the "
                                      "saved or built-in one."),
                       QStringLiteral("url")});
    // The parser rejects options it does not know, so Qt's are declared too. These take a value:
    // otherwise "offscreen" in "-platform offscreen" would count as a positional argument and be
    // refused.
    for (const QString &name : kQtValueOptions) {
        QCommandLineOption option(name, QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        _parser.addOption(option);
    }
    for (const QString &name : kQtFlagOptions) {
        QCommandLineOption option(name);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        _parser.addOption(option);
    }

    // parse() only reports failure, whereas process() would print and exit by itself, bypassing
    // answer().
    const bool parsed = _parser.parse(arguments);
    if (parsed && _parser.isSet(kServer)) {
        _serverOrigin = originOf(_parser.value(kServer));
    }
    // The order sets the precedence: a failed parse beats everything, then help and version win
    // even beside a stray argument or a bad --server value. Supervise comes last, so its command
    // line has passed the same checks as a plain run.
    if (!parsed) {
        _action = Action::Refuse;
        _error = _parser.errorText();
    } else if (_parser.isSet(kHelp)) {
        _action = Action::ShowHelp;
    } else if (_parser.isSet(QStringLiteral("version"))) {
        _action = Action::ShowVersion;
    } else if (!_parser.positionalArguments().isEmpty()) {
        _action = Action::Refuse;
        _error = QStringLiteral("Unexpected argument '%1'.").arg(_parser.positionalArguments().constFirst());
    } else if (_parser.isSet(kServer) && !_serverOrigin) {
        _action = Action::Refuse;
        _error = QStringLiteral("--server needs an http:// or https:// address with a host, such as "
                                "https://music.example.com (got '%1').")
                     .arg(_parser.value(kServer));
    } else if (_parser.isSet(kSupervise)) {
        _action = Action::Supervise;
        for (const QString &argument : arguments.mid(1)) {
            if (argument != QLatin1String("--supervise") && argument != QLatin1String("-supervise")) {
                _childArguments << argument;
            }
        }
    }
    // A valid --server next to a stray argument has already filled the origin, so a refusal clears
    // it.
    if (_action == Action::Refuse) {
        _serverOrigin.reset();
    }
}

QString CommandLine::helpText() const {
    return _parser.helpText();
}

QString CommandLine::versionText() const {
    return QStringLiteral("orvanta %1").arg(appVersion());
}

int CommandLine::answer() const {
    switch (_action) {
    case Action::ShowHelp:
        print(stdout, helpText());
        return 0;
    case Action::ShowVersion:
        print(stdout, versionText());
        return 0;
    case Action::Refuse:
        print(stderr, QStringLiteral("orvanta: %1\nTry 'orvanta --help'.").arg(_error));
        return kUsageError;
    // Nothing to print for these two; the 0 below does not mean that the app has run.
    case Action::Run:
    case Action::Supervise:
        break;
    }
    return 0;
}
