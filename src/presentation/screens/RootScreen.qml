import QtQuick
import QtQuick.Controls
import Orvanta

// Sign-in or the signed-in role's page, as the root screen's state decides.
Loader {
    id: rootScreen

    required property RootScreenState state

    sourceComponent: {
        switch (state.screen) {
        case RootScreenState.Loading:
            return loading
        case RootScreenState.Login:
            return login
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
        id: rolePage
        RolePage {
            root: rootScreen.state
        }
    }
}
