import QtQuick
import QtQuick.Controls
import Orvanta

// Sign-in, the player screen or the controller screen, as the root screen's state decides.
Loader {
    id: rootScreen

    required property RootScreenState screenState

    sourceComponent: {
        switch (screenState.screen) {
        case RootScreenState.Loading:
            return loading
        case RootScreenState.Login:
            return login
        case RootScreenState.Player:
            return player
        default:
            return controller
        }
    }

    Component {
        id: loading
        Item {
            BusyIndicator {
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: login
        LoginScreen {
            screenState: rootScreen.screenState.loginScreen
        }
    }
    Component {
        id: player
        PlayerScreen {
            screenState: rootScreen.screenState.playerScreen
        }
    }
    Component {
        id: controller
        ControllerScreen {
            screenState: rootScreen.screenState.controllerScreen
        }
    }
}
