/*
 * Loads the venue's logins and changes passwords through the repository, telling the view about
 * each step by signals. Both requests are coroutines started detached, so after each wait they
 * check that the object still exists and is not disposed before touching it. Loading, opening a
 * sheet and submitting do nothing until start() has run, and dispose() is final: a later start()
 * returns at once. A sheet is known by a number that grows on each opening and closing, which lets
 * a late answer tell whether its own sheet is still the open one.
 */
#include "controller_settings_state.h"

#include "core/api_error_formatter.h"
#include "core/api_exception.h"
#include "core/detached_task.h"
#include "domain/repositories/player_repository.h"

#include <QPointer>
#include <QVariantMap>

ControllerSettingsState::ControllerSettingsState(PlayerRepository *repository, CurrentUserPayload user,
                                                 QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _user(std::move(user)) {}

ControllerSettingsState::~ControllerSettingsState() {
    dispose();
}

void ControllerSettingsState::start() {
    if (_started || _disposed) {
        return;
    }
    _started = true;
    load();
}

void ControllerSettingsState::dispose() {
    _disposed = true;
}

// Filters on every call instead of storing the result, so accounts() and openMemberSheet() number
// the rows alike. With accounts 4, 7 and 9 and user 7 signed in, row 1 is account 9 in both.
QList<LocationUserAccount> ControllerSettingsState::_otherAccounts() const {
    QList<LocationUserAccount> others;
    for (const LocationUserAccount &account : _accounts) {
        if (account.id != _user.id) {
            others << account;
        }
    }
    return others;
}

QVariantList ControllerSettingsState::accounts() const {
    QVariantList rows;
    for (const LocationUserAccount &account : _otherAccounts()) {
        rows << QVariantMap{{QStringLiteral("id"), account.id}, {QStringLiteral("login"), account.login}};
    }
    return rows;
}

QString ControllerSettingsState::sheetTitle() const {
    return _sheetAccount ? qtTrId("controllerSettingsSheetTitleOther").arg(_sheetAccount->login)
                         : qtTrId("controllerSettingsSheetTitleOwn");
}

void ControllerSettingsState::load() {
    if (_isShown()) {
        startDetached(_load(), lcOrvanta(), QStringLiteral("venue accounts"));
    }
}

// A repeated load keeps the accounts already shown while it waits and also when it fails; only a
// successful answer replaces them.
QCoro::Task<void> ControllerSettingsState::_load() {
    QPointer guard(this);
    _loading = true;
    _error.reset();
    emit changed();
    try {
        QList<LocationUserAccount> accounts = co_await _repository->fetchControllerLocationUsers();
        if (!guard || !_isShown()) {
            co_return;
        }
        _accounts = std::move(accounts);
    } catch (const ApiException &error) {
        if (!guard || !_isShown()) {
            co_return;
        }
        _error = humanizeApiError(error);
    } catch (const std::exception &error) {
        if (!guard || !_isShown()) {
            co_return;
        }
        _error = QString::fromUtf8(error.what());
    }
    _loading = false;
    emit changed();
}

void ControllerSettingsState::openOwnSheet() {
    if (!_isShown()) {
        return;
    }
    // Makes an answer still pending for the previous sheet count as late, so it can neither close
    // this one nor clear its saving flag.
    ++_sheetNumber;
    _sheetAccount.reset();
    _sheetOpen = true;
    _saving = false;
    emit sheetChanged();
}

void ControllerSettingsState::openMemberSheet(int row) {
    const QList<LocationUserAccount> others = _otherAccounts();
    if (!_isShown() || row < 0 || row >= others.size()) {
        return;
    }
    ++_sheetNumber;
    _sheetAccount = others.at(row);
    _sheetOpen = true;
    _saving = false;
    emit sheetChanged();
}

void ControllerSettingsState::closeSheet() {
    if (_sheetOpen) {
        ++_sheetNumber;
        _sheetOpen = false;
        _saving = false;
        emit sheetChanged();
    }
}

void ControllerSettingsState::submit(const QString &password) {
    if (!_isShown() || !_sheetOpen || _saving) {
        return;
    }
    if (password.isEmpty()) {
        emit message(qtTrId("controllerValidationRequired"));
        return;
    }
    startDetached(_submit(password), lcOrvanta(), QStringLiteral("password change"));
}

QCoro::Task<void> ControllerSettingsState::_submit(QString password) {
    QPointer guard(this);
    // Both are copied before the wait, because the user may open another sheet, which overwrites
    // the members, while the request runs.
    const quint64 sheet = _sheetNumber;
    const std::optional<LocationUserAccount> account = _sheetAccount;
    _saving = true;
    emit sheetChanged();
    std::optional<QString> failure;
    try {
        if (account) {
            co_await _repository->controllerUpdateMemberPassword(account->id, password);
        } else {
            co_await _repository->controllerUpdateMyPassword(password);
        }
    } catch (const ApiException &error) {
        failure = humanizeApiError(error);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!guard || !_isShown()) {
        co_return;
    }
    const bool sheetStillOpen = _sheetOpen && sheet == _sheetNumber;
    if (failure) {
        emit message(*failure);
    } else if (sheetStillOpen) {
        emit message(qtTrId("controllerSettingsPasswordChanged"));
        closeSheet();
    }
    // After a success closeSheet() has already cleared the flag, so this branch serves the failure
    // case: the sheet stays open, ready for another try.
    if (sheetStillOpen && _saving) {
        _saving = false;
        emit sheetChanged();
    }
}
