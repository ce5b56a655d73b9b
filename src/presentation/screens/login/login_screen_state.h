#pragma once

#include "domain/entities/app_server_profile.h"
#include "domain/entities/login_app_role.h"
#include "feedback_form_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AuthRepository;

// The sign-in: role, login name and password, the server and language menus, and the
// feedback sheet it opens.
class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root screen")
    Q_PROPERTY(Role role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // The catalogue's profile names, in catalogue order, and the entry of the current profile.
    Q_PROPERTY(QStringList serverNames READ serverNames CONSTANT)
    Q_PROPERTY(int currentServerIndex READ currentServerIndex NOTIFY currentServerChanged)
    // The language codes of the language menu, in chooser order.
    Q_PROPERTY(QStringList languageCodes READ languageCodes CONSTANT)
    // The open feedback sheet's form, or null.
    Q_PROPERTY(FeedbackFormState *feedbackForm READ feedbackForm NOTIFY feedbackFormChanged)

public:
    enum class Role { Player, Controller };
    Q_ENUM(Role)

    using ServerChanged = std::function<void(const AppServerProfile &)>;

    LoginScreenState(AuthRepository *auth, QList<AppServerProfile> profiles, AppServerProfile currentProfile,
                     ServerChanged onServerChanged, std::function<void()> onLoggedIn,
                     QObject *parent = nullptr);
    ~LoginScreenState() override;

    Role role() const { return _role; }
    void setRole(Role role);
    QString login() const { return _login; }
    void setLogin(const QString &login);
    QString password() const { return _password; }
    void setPassword(const QString &password);
    bool busy() const { return _busy; }
    bool hasError() const { return _error.has_value(); }
    QString error() const { return _error.value_or(QString()); }
    QStringList serverNames() const;
    int currentServerIndex() const;
    QStringList languageCodes() const;
    FeedbackFormState *feedbackForm() const { return _feedbackForm; }

    // The id of the text that names the language `code` in the active language; for a code
    // outside the nine, the code itself (an id without a text reads as itself).
    Q_INVOKABLE static QString localeLabelId(const QString &code);

    // Signs in with the role, the trimmed login name and the password as typed.
    Q_INVOKABLE void submit();
    // Picks the profile at `index` of the server menu; the current one changes nothing.
    Q_INVOKABLE void chooseServer(int index);
    Q_INVOKABLE void openFeedbackSheet();
    Q_INVOKABLE void closeFeedbackSheet();

    // The root screen's answer to a change of server.
    void setCurrentProfile(const AppServerProfile &profile);

signals:
    void roleChanged();
    void loginChanged();
    void passwordChanged();
    void busyChanged();
    void errorChanged();
    void currentServerChanged();
    void feedbackFormChanged();

private:
    QCoro::Task<void> _submit();
    void setBusy(bool busy);
    void setError(std::optional<QString> error);

    AuthRepository *_auth;
    QList<AppServerProfile> _profiles;
    AppServerProfile _currentProfile;
    ServerChanged _onServerChanged;
    std::function<void()> _onLoggedIn;
    Role _role = Role::Player;
    QString _login;
    QString _password;
    bool _busy = false;
    std::optional<QString> _error;
    FeedbackFormState *_feedbackForm = nullptr;
};
