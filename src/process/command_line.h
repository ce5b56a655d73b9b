#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

// What the command line asks of this run. Read before any application object exists, so that
// the supervisor, --help and --version never create a GUI application or take the instance lock.
class CommandLine {
public:
    enum class Action {
        Run,         // the app itself
        Supervise,   // the app as a child process, restarted when it fails
        ShowHelp,    // print helpText(), exit 0
        ShowVersion, // print versionText(), exit 0
        Refuse,      // print errorText() on stderr, exit kUsageError
    };
    static constexpr int kUsageError = 2;

    // `arguments` starts with the program, as argv does.
    explicit CommandLine(const QStringList &arguments);
    static QStringList argumentsOf(int argc, char **argv);

    Action action() const { return _action; }
    // The origin given with --server (http or https, with a host), without a trailing "/".
    std::optional<QString> serverOrigin() const { return _serverOrigin; }
    // When supervising: the arguments for the app, all but the program and --supervise.
    QStringList childArguments() const { return _childArguments; }

    // Names the log folder.
    QString helpText() const;
    QString versionText() const;
    QString errorText() const { return _error; }

    // Prints what ShowHelp, ShowVersion or Refuse print, and gives the exit status.
    int answer() const;

private:
    QCommandLineParser _parser;
    Action _action = Action::Run;
    std::optional<QString> _serverOrigin;
    QStringList _childArguments;
    QString _error;
};
