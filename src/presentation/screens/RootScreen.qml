import QtQuick
import QtQuick.Controls
import Orvanta

// Sign-in, the player screen or the controller screen, as the root screen's state decides.
// Each screen's QML is loaded by its file (all views sit in one resource folder) when shown, so that a start does not
// compile the screens of the other role (and all their sheets) before its first frame.
Loader {
    id: rootScreen

    required property RootScreenState screenState
    property int shown: -1

    function show() {
        const screen = screenState.screen
        if (screen === shown) {
            return
        }
        shown = screen
        switch (screen) {
        case RootScreenState.Loading:
            sourceComponent = loading
            break
        case RootScreenState.Login:
            setSource(Qt.resolvedUrl("LoginScreen.qml"), { screenState: screenState.loginScreen })
            break
        case RootScreenState.Player:
            setSource(Qt.resolvedUrl("PlayerScreen.qml"), { screenState: screenState.playerScreen })
            break
        default:
            setSource(Qt.resolvedUrl("ControllerScreen.qml"), { screenState: screenState.controllerScreen })
        }
    }

    Component.onCompleted: show()

    Connections {
        target: rootScreen.screenState
        function onScreenChanged() { rootScreen.show() }
    }

    Component {
        id: loading
        Item {
            BusyIndicator {
                anchors.centerIn: parent
            }
        }
    }
}
