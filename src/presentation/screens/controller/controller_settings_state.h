#pragma once

#include "domain/entities/init_response.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

class PlayerRepository;

// The controller's settings page: who is signed in, a new password for them, and the venue's
// other logins, each of which can be given a new password. One password sheet is open at a
// time and sends one request at a time. No message or log line ever holds a password.
class ControllerSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the controller screen")
    Q_PROPERTY(QString login READ login CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The venue's logins other than the signed-in user, each {"id", "login"}, in server order.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    // The open password sheet: its title, and whether it is saving.
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY sheetChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY sheetChanged)

public:
    ControllerSettingsState(PlayerRepository *repository, CurrentUserPayload user, QObject *parent = nullptr);
    ~ControllerSettingsState() override;

    // Shown for the first time: the accounts are loaded.
    void start();
    void dispose();

    QString login() const { return _user.login; }
    bool loading() const { return _loading; }
    bool hasError() const { return _error.has_value(); }
    QString error() const { return _error.value_or(QString()); }
    QVariantList accounts() const;
    bool sheetOpen() const { return _sheetOpen; }
    QString sheetTitle() const;
    bool saving() const { return _saving; }

    // Loads the accounts again (Retry, pulling the page down).
    Q_INVOKABLE void load();
    Q_INVOKABLE void openOwnSheet();
    // The sheet of the account of that row of `accounts`.
    Q_INVOKABLE void openMemberSheet(int row);
    Q_INVOKABLE void closeSheet();
    // Sends the password exactly as typed; an empty one is refused with "Required".
    Q_INVOKABLE void submit(const QString &password);

signals:
    void changed();
    void sheetChanged();
    // A snack message on the page.
    void message(const QString &text);

private:
    bool _isShown() const { return _started && !_disposed; }
    QCoro::Task<void> _load();
    QCoro::Task<void> _submit(QString password);
    QList<LocationUserAccount> _otherAccounts() const;

    PlayerRepository *_repository;
    CurrentUserPayload _user;
    bool _started = false;
    bool _disposed = false;
    bool _loading = true;
    std::optional<QString> _error;
    QList<LocationUserAccount> _accounts;

    bool _sheetOpen = false;
    // The account of the open sheet; none for the signed-in user's own.
    std::optional<LocationUserAccount> _sheetAccount;
    bool _saving = false;
    // Each opening of a sheet takes a number; an answer for a closed sheet changes nothing there.
    quint64 _sheetNumber = 0;
};
