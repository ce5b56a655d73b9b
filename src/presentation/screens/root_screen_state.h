#pragma once

#include "controller/controller_screen_state.h"
#include "data/app_server_directory.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "login/login_screen_state.h"
#include "player/player_screen_state.h"
#include "playback/audio_engine_loader.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

class ApiClient;

// Which screen fills the window: sign-in, or the page of the role the stored sign-in has.
// Restores the sign-in at start and follows sign-in, change of server, sign-out and 401.
class RootScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app shell")
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString appRole READ appRole NOTIFY screenChanged)
    // The state of the login screen while it is shown, otherwise null.
    Q_PROPERTY(LoginScreenState *loginScreen READ loginScreen NOTIFY screenChanged)
    // The state of the player screen while it is shown, otherwise null.
    Q_PROPERTY(PlayerScreenState *playerScreen READ playerScreen NOTIFY screenChanged)
    // The state of the controller screen while it is shown, otherwise null.
    Q_PROPERTY(ControllerScreenState *controllerScreen READ controllerScreen NOTIFY screenChanged)

public:
    enum class Screen { Loading, Login, Player, Controller };
    Q_ENUM(Screen)

    // `makeAudioPlayer` makes the audio players of the player screen and of the controller's
    // track preview; by default ones of the audio module, loaded on the first.
    RootScreenState(ApiClient *api, AppServersCatalog catalog, QObject *parent = nullptr,
                    PlayerScreenState::AudioPlayerFactory makeAudioPlayer = {});
    ~RootScreenState() override;

    // Takes over the client's 401 notice and examines the stored sign-in.
    void start();

    Screen screen() const;
    QString appRole() const { return _appRole.value_or(QString()); }
    LoginScreenState *loginScreen() const { return _loginScreen; }
    PlayerScreenState *playerScreen() const { return _playerScreen; }
    ControllerScreenState *controllerScreen() const { return _controllerScreen; }

    AuthRepositoryImpl *auth() { return &_auth; }
    PlayerRepositoryImpl *playerRepo() { return &_playerRepo; }

    // Called by a role screen once its sign-out has completed.
    void onSignedOut();

signals:
    void screenChanged();

private:
    QCoro::Task<void> _hydrate();
    void _onLoggedIn();
    QCoro::Task<void> _onLoginServerChanged(AppServerProfile profile);
    void rebuild(bool loading, bool signedIn, std::optional<QString> appRole);

    ApiClient *_api;
    AppServersCatalog _catalog;
    AuthRepositoryImpl _auth;
    PlayerRepositoryImpl _playerRepo;
    bool _loading = true;
    bool _signedIn = false;
    // Counts sign-ins and server changes, so that a restore still reading the protected storage
    // behind the sign-in screen knows that the user went on meanwhile.
    int _signInChanges = 0;
    std::optional<QString> _appRole;
    LoginScreenState *_loginScreen = nullptr;
    AudioEngineLoader _audioEngine;
    PlayerScreenState::AudioPlayerFactory _makeAudioPlayer;
    PlayerScreenState *_playerScreen = nullptr;
    ControllerScreenState *_controllerScreen = nullptr;
};
