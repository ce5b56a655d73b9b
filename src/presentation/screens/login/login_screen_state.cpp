/*
 * Backs the sign-in view: it keeps the typed values, runs the login and tells its owner through
 * two callbacks. submit() starts the _submit() coroutine, and _busy blocks both a second sign-in
 * and a change of role until that one ends. Choosing a server only notifies the owner; the current
 * profile changes when setCurrentProfile() is called back. The feedback form is a child object
 * created and dropped on demand, sharing the same AuthRepository.
 */
#include "login_screen_state.h"

#include "core/api_error_formatter.h"
#include "core/app_locale.h"
#include "core/detached_task.h"
#include "domain/repositories/auth_repository.h"
#include "feedback_form_state.h"

#include <QPointer>

LoginScreenState::LoginScreenState(AuthRepository *auth, QList<AppServerProfile> profiles,
                                   AppServerProfile currentProfile, ServerChanged onServerChanged,
                                   std::function<void()> onLoggedIn, QObject *parent)
    : QObject(parent)
    , _auth(auth)
    , _profiles(std::move(profiles))
    , _currentProfile(std::move(currentProfile))
    , _onServerChanged(std::move(onServerChanged))
    , _onLoggedIn(std::move(onLoggedIn)) {}

LoginScreenState::~LoginScreenState() = default;

void LoginScreenState::setRole(Role role) {
    // The role stays fixed during a sign-in, so the view keeps showing the role that was sent.
    if (_busy || role == _role) {
        return;
    }
    _role = role;
    emit roleChanged();
}

void LoginScreenState::setLogin(const QString &login) {
    if (login != _login) {
        _login = login;
        emit loginChanged();
    }
}

void LoginScreenState::setPassword(const QString &password) {
    if (password != _password) {
        _password = password;
        emit passwordChanged();
    }
}

QStringList LoginScreenState::serverNames() const {
    QStringList names;
    for (const AppServerProfile &profile : _profiles) {
        names.append(profile.name);
    }
    return names;
}

int LoginScreenState::currentServerIndex() const {
    for (int i = 0; i < _profiles.size(); ++i) {
        // Matched by id, so a current profile whose other values differ from the list entry is
        // still found. A profile that is not in the list gives -1.
        if (_profiles[i].id == _currentProfile.id) {
            return i;
        }
    }
    return -1;
}

QStringList LoginScreenState::languageCodes() const {
    return appLocaleOrder();
}

QString LoginScreenState::localeLabelId(const QString &code) {
    const QString id = localeNameTextId(code);
    return id.isEmpty() ? code : id;
}

void LoginScreenState::submit() {
    // One sign-in at a time: a second one would get a second token that is never revoked.
    if (_busy) {
        return;
    }
    startDetached(_submit(), lcOrvanta(), QStringLiteral("sign-in"));
}

QCoro::Task<void> LoginScreenState::_submit() {
    QPointer<LoginScreenState> guard(this);
    setBusy(true);
    // Clears the failure of the last attempt, so an old text does not stand beside a running
    // sign-in.
    setError(std::nullopt);
    const LoginAppRole role = _role == Role::Controller ? LoginAppRole::Controller : LoginAppRole::Player;
    try {
        co_await _auth->login(role, _login.trimmed(), _password);
        // The screen may be gone once the server answers. The callback may also end it, which is
        // why the guard is tested once more before setBusy().
        if (guard) {
            _onLoggedIn();
        }
    } catch (const ApiException &error) {
        if (guard) {
            setError(humanizeApiError(error));
        }
    } catch (const std::exception &error) {
        if (guard) {
            setError(QString::fromUtf8(error.what()));
        }
    }
    if (guard) {
        setBusy(false);
    }
}

void LoginScreenState::chooseServer(int index) {
    // The range test has to come first, as it protects the two list accesses that follow it.
    if (index < 0 || index >= _profiles.size() || _profiles[index].id == _currentProfile.id) {
        return;
    }
    _onServerChanged(_profiles[index]);
}

void LoginScreenState::setCurrentProfile(const AppServerProfile &profile) {
    _currentProfile = profile;
    emit currentServerChanged();
}

void LoginScreenState::openFeedbackSheet() {
    if (_feedbackForm) {
        return;
    }
    // Parented to this object, so a form still open is destroyed together with the screen.
    _feedbackForm = new FeedbackFormState(_auth, this);
    emit feedbackFormChanged();
}

void LoginScreenState::closeFeedbackSheet() {
    if (!_feedbackForm) {
        return;
    }
    // Everything typed goes with the form; the next opening starts empty.
    std::exchange(_feedbackForm, nullptr)->deleteLater();
    // The pointer is null by now, so a reader of the property sees no form while the old object
    // waits for the event loop to delete it.
    emit feedbackFormChanged();
}

void LoginScreenState::setBusy(bool busy) {
    if (busy != _busy) {
        _busy = busy;
        emit busyChanged();
    }
}

void LoginScreenState::setError(std::optional<QString> error) {
    if (error != _error) {
        _error = std::move(error);
        emit errorChanged();
    }
}
