import QtQuick
import QtQuick.Controls
import Orvanta

// Sign-in, the player screen or the controller's page, as the root screen's state decides.
Loader {
    id: rootScreen

    required property RootScreenState state

    sourceComponent: {
        switch (state.screen) {
        case RootScreenState.Loading:
            return loading
        case RootScreenState.Login:
            return login
        case RootScreenState.Player:
            return player
        default:
            return rolePage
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
            state: rootScreen.state.loginScreen
        }
    }
    Component {
        id: player
        PlayerScreen {
            state: rootScreen.state.playerScreen
        }
    }
    Component {
        id: rolePage
        RolePage {
            root: rootScreen.state
        }
    }
}
