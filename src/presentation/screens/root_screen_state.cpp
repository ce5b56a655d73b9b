#include "root_screen_state.h"

#include "core/app_debug.h"
#include "core/detached_task.h"
#include "data/api_client.h"
#include "data/app_role_store.h"
#include "data/server_session_store.h"
#include "login/login_screen_state.h"
#include "presentation/desktop_window.h"

#include <QPointer>
#include <QTimer>

namespace {

// How long the stored token's read waits for the sign-in screen's first frame.
constexpr std::chrono::milliseconds kSignInFrameWait{500};

// The screen as the log names it, so that support can follow what a box showed.
QString screenLogName(RootScreenState::Screen screen) {
    switch (screen) {
    case RootScreenState::Screen::Loading:
        return QStringLiteral("loading");
    case RootScreenState::Screen::Login:
        return QStringLiteral("sign-in");
    case RootScreenState::Screen::Player:
        return QStringLiteral("player");
    case RootScreenState::Screen::Controller:
        return QStringLiteral("controller");
    }
    return QString();
}

} // namespace

RootScreenState::RootScreenState(ApiClient *api, AppServersCatalog catalog, QObject *parent,
                                 PlayerScreenState::AudioPlayerFactory makeAudioPlayer)
    : QObject(parent)
    , _api(api)
    , _catalog(std::move(catalog))
    , _auth(api)
    , _playerRepo(api)
    , _makeAudioPlayer(std::move(makeAudioPlayer)) {
    if (!_makeAudioPlayer) {
        _makeAudioPlayer = [this] { return _audioEngine.makeAudioPlayer(); };
    }
}

RootScreenState::~RootScreenState() {
    _api->onUnauthorized = nullptr;
}

void RootScreenState::start() {
    QPointer<RootScreenState> guard(this);
    _api->onUnauthorized = [guard] {
        if (guard) {
            guard->rebuild(false, false, guard->_appRole);
        }
    };
    startDetached(_hydrate(), lcOrvanta(), QStringLiteral("restoring the sign-in"));
}

RootScreenState::Screen RootScreenState::screen() const {
    if (_loading) {
        return Screen::Loading;
    }
    if (!_signedIn) {
        return Screen::Login;
    }
    return _appRole == QLatin1String("controller") ? Screen::Controller : Screen::Player;
}

QCoro::Task<void> RootScreenState::_hydrate() {
    QPointer<RootScreenState> guard(this);
    std::optional<QString> role;
    try {
        role = AppRoleStore::read();
    } catch (const std::exception &error) {
        // A damaged preference file: the user signs in again, which stores the role afresh.
        AppDebug::log(QStringLiteral("❌ stored role unreadable · %1 · sign-in screen").arg(error.what()));
        rebuild(false, false, std::nullopt);
        co_return;
    }
    // Every sign-in stores its role and every sign-out removes it: without one, the sign-in screen
    // shows at once, and the protected storage (a D-Bus round trip and a stack of libraries) is
    // read once it is on screen, for a token that a start without a stored role may still have
    // kept. Started before that frame, the read would still come first on a quick machine.
    const int changesBefore = _signInChanges;
    if (!role) {
        rebuild(false, false, std::nullopt);
        co_await nextFrameShown(kSignInFrameWait);
        if (!guard) {
            co_return;
        }
    }
    const bool hasToken = co_await _auth.hasToken();
    if (!guard || _signInChanges != changesBefore) {
        co_return;
    }
    if (!hasToken) {
        if (role) {
            rebuild(false, false, std::nullopt);
        }
        co_return;
    }
    if (!role) {
        try {
            const InitResponse init = co_await _playerRepo.init();
            role = init.appRole;
            AppRoleStore::write(*role);
        } catch (...) {
            // Whatever went wrong, the player page is the safe default; nothing is stored.
            role = QStringLiteral("player");
        }
        if (!guard || _signInChanges != changesBefore) {
            co_return;
        }
    }
    rebuild(false, true, role);
}

void RootScreenState::_onLoggedIn() {
    ++_signInChanges;
    // On a later turn, so the login screen ends its own update before it is replaced.
    QTimer::singleShot(
        0, this, [this] { rebuild(false, true, AppRoleStore::read().value_or(QStringLiteral("player"))); });
}

QCoro::Task<void> RootScreenState::_onLoginServerChanged(AppServerProfile profile) {
    QPointer<RootScreenState> guard(this);
    ++_signInChanges;
    co_await _api->clearToken();
    ServerSessionStore::save(profile);
    _api->setActiveServer(profile);
    if (!guard) {
        co_return;
    }
    if (_loginScreen) {
        _loginScreen->setCurrentProfile(profile);
    }
    rebuild(false, false, std::nullopt);
}

void RootScreenState::onSignedOut() {
    rebuild(false, false, std::nullopt);
}

void RootScreenState::rebuild(bool loading, bool signedIn, std::optional<QString> appRole) {
    const Screen before = screen();
    _loading = loading;
    _signedIn = signedIn;
    _appRole = std::move(appRole);
    const Screen after = screen();
    if (after != before) {
        AppDebug::log(QStringLiteral("screen · %1").arg(screenLogName(after)));
    }

    // The login screen keeps its state while it stays; it starts afresh whenever it is entered.
    LoginScreenState *leaving = nullptr;
    if (after == Screen::Login && before != Screen::Login) {
        leaving = _loginScreen;
        const std::optional<AppServerProfile> current = activeServer();
        QPointer<RootScreenState> guard(this);
        _loginScreen = new LoginScreenState(
            &_auth, _catalog.profiles, current.value_or(_catalog.profiles.value(0)),
            [guard](const AppServerProfile &profile) {
                if (guard) {
                    startDetached(guard->_onLoginServerChanged(profile), lcOrvanta(),
                                  QStringLiteral("changing the server"));
                }
            },
            [guard] {
                if (guard) {
                    guard->_onLoggedIn();
                }
            },
            this);
    } else if (after != Screen::Login) {
        leaving = std::exchange(_loginScreen, nullptr);
    }

    // A role screen starts afresh whenever it is entered and is disposed when it is left.
    QPointer<RootScreenState> guard(this);
    const auto signedOut = [guard] {
        if (guard) {
            guard->onSignedOut();
        }
    };
    QObject *leavingRole = nullptr;
    if (before != after && (before == Screen::Player || before == Screen::Controller)) {
        if (PlayerScreenState *player = std::exchange(_playerScreen, nullptr)) {
            player->dispose();
            leavingRole = player;
        }
        if (ControllerScreenState *controller = std::exchange(_controllerScreen, nullptr)) {
            controller->dispose();
            leavingRole = controller;
        }
    }
    if (before != after && after == Screen::Player) {
        _playerScreen = new PlayerScreenState(&_auth, &_playerRepo, _makeAudioPlayer, signedOut, this);
    } else if (before != after && after == Screen::Controller) {
        _controllerScreen =
            new ControllerScreenState(&_auth, &_playerRepo, _makeAudioPlayer, signedOut, this);
    }
    emit screenChanged();
    // The view lets go of them during the screenChanged handlers.
    if (leaving) {
        leaving->deleteLater();
    }
    if (leavingRole) {
        leavingRole->deleteLater();
    }
}
