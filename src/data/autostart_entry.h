#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The app started with the user's session, under its supervisor (`orvanta --supervise`), so that
// a venue's player plays again after a reboot and after a crash.
class AutostartEntry {
public:
    virtual ~AutostartEntry() = default;
    // As the desktop sees it: also an entry edited or removed by hand.
    virtual bool isEnabled() const = 0;
    // Writes the entry, or removes it; false when it could not be changed.
    virtual bool setEnabled(bool enabled) = 0;
};

// The XDG autostart file "orvanta.desktop" in `folder` (normally $XDG_CONFIG_HOME/autostart).
class XdgAutostartEntry final : public AutostartEntry {
public:
    XdgAutostartEntry(QString folder, QString program);
    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    QString filePath() const;
    // The Exec line's command, quoted as desktop entries want it.
    static QString execLine(const QString &program);

private:
    QString _folder;
    QString _program;
};

// The per-user Run value "Orvanta" of Windows (HKEY_CURRENT_USER\...\CurrentVersion\Run); the
// settings are the registry key there, or any other store in tests.
class WindowsRunEntry final : public AutostartEntry {
public:
    WindowsRunEntry(std::unique_ptr<QSettings> runKey, QString program);
    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    // The value written: the quoted program and the supervisor's switch.
    static QString command(const QString &program);

private:
    std::unique_ptr<QSettings> _runKey;
    QString _program;
};

// The entry of this platform for this program.
std::unique_ptr<AutostartEntry> platformAutostartEntry();
