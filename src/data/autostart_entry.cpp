/*
 * Switches the program's start at login on and off, through a desktop file or a Windows registry
 * value. Both variants store the program's path followed by the same supervise switch, and
 * platformAutostartEntry() picks the variant at compile time. Neither caches its state:
 * isEnabled() looks at the stored entry on each call, so outside edits count. Enabling writes the
 * entry afresh, so a changed program path is brought up to date.
 */
#include "autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {

const QString kSupervise = QStringLiteral("--supervise");
const QString kRunValueName = QStringLiteral("Orvanta");

// A desktop entry's boolean key in its main group; none when absent.
std::optional<bool> desktopFlag(const QString &text, const QString &key) {
    bool inMainGroup = false;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A new header ends the previous group, so a key under "[Desktop Action x]" is not
            // mistaken for the entry's own.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Requiring text before "=" drops blank lines and lines without a key. The first match
        // decides, and a value other than "true" in any case reads as false: "Hidden=1" gives
        // false.
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == key) {
            return line.mid(equals + 1).trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        }
    }
    return std::nullopt;
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString folder, QString program)
    : _folder(std::move(folder))
    , _program(std::move(program)) {}

QString XdgAutostartEntry::filePath() const {
    return QDir(_folder).filePath(QStringLiteral("orvanta.desktop"));
}

// An argument with a reserved character is quoted, and ", `, $ and \ inside are escaped.
QString XdgAutostartEntry::execLine(const QString &program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = program;
    // A path without reserved characters stays unquoted. "%" is not among them, so "/opt/100%" is
    // only doubled below, to "/opt/100%%".
    if (std::any_of(program.begin(), program.end(), [](QChar c) { return reserved.contains(c); })) {
        quoted.clear();
        // For /opt/a$b this gives "/opt/a\$b" with the quotes; the file-level pass below makes it
        // "/opt/a\\$b". That pass must come second, since it has to double the backslashes added
        // here too.
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // In the desktop file itself a backslash is escaped once more, and % is the field-code mark.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted + QLatin1Char(' ') + kSupervise;
}

bool XdgAutostartEntry::isEnabled() const {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // The defaults differ because a missing key means different things: no "Hidden" is not hidden,
    // no GNOME key is enabled. A file with neither key therefore counts as enabled.
    return !desktopFlag(text, QStringLiteral("Hidden")).value_or(false) &&
           desktopFlag(text, QStringLiteral("X-GNOME-Autostart-enabled")).value_or(true);
}

bool XdgAutostartEntry::setEnabled(bool enabled) {
    if (!enabled) {
        // An entry that is already absent counts as success, so disabling twice returns true both
        // times.
        return !QFile::exists(filePath()) || QFile::remove(filePath());
    }
    if (!QDir().mkpath(_folder)) {
        return false;
    }
    // The whole file is replaced, so a "Hidden=true" added by hand is gone after enabling. With a
    // single arg() call, percent signs in the inserted path are not taken for placeholders.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Orvanta\n"
                                         "Comment=Background music for venues\n"
                                         "Exec=%1\n"
                                         "Icon=app.orvanta.Orvanta\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine(_program));
    QSaveFile file(filePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves the earlier entry intact.
    return file.open(QIODevice::WriteOnly) && file.write(entry.toUtf8()) >= 0 && file.commit();
}

WindowsRunEntry::WindowsRunEntry(std::unique_ptr<QSettings> runKey, QString program)
    : _runKey(std::move(runKey))
    , _program(std::move(program)) {}

QString WindowsRunEntry::command(const QString &program) {
    // C:/My Apps/orvanta.exe becomes "C:\My Apps\orvanta.exe" --supervise; the quotes keep a path
    // with blanks in one piece.
    return QLatin1Char('"') + QDir::toNativeSeparators(program) + QStringLiteral("\" ") + kSupervise;
}

bool WindowsRunEntry::isEnabled() const {
    // Only presence is tested: a value naming another path still counts as enabled, a blank one
    // does not.
    return !_runKey->value(kRunValueName).toString().trimmed().isEmpty();
}

bool WindowsRunEntry::setEnabled(bool enabled) {
    if (enabled) {
        _runKey->setValue(kRunValueName, command(_program));
    } else {
        _runKey->remove(kRunValueName);
    }
    // QSettings may hold changes back, so they are flushed first; otherwise the status would not
    // yet tell whether the write worked.
    _runKey->sync();
    return _runKey->status() == QSettings::NoError;
}

std::unique_ptr<AutostartEntry> platformAutostartEntry() {
    // Qt needs the application object to exist before it can give this path.
    const QString program = QCoreApplication::applicationFilePath();
#ifdef Q_OS_WIN
    return std::make_unique<WindowsRunEntry>(
        std::make_unique<QSettings>(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            QSettings::NativeFormat),
        program);
#else
    return std::make_unique<XdgAutostartEntry>(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("autostart")),
        program);
#endif
}
