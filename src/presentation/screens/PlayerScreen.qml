import QtQuick
import QtQuick.Controls
import Orvanta

// The player role's screen: a progress ring while it boots, then the boot error or the main view.
Page {
    id: screen

    required property PlayerScreenState state
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "playerScreen"
    background: Rectangle { color: screen.colors.pageBackground }

    Component.onCompleted: state.start()

    Connections {
        target: screen.state
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }
    Connections {
        target: screen.state.bar
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.state.loading ? loadingView
                         : screen.state.hasBootError ? bootErrorView
                         : mainView
    }

    Component {
        id: loadingView
        Item {
            BusyIndicator {
                objectName: "playerLoading"
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: bootErrorView
        PlayerBootError {
            state: screen.state
        }
    }
    Component {
        id: mainView
        PlayerMainView {
            state: screen.state
        }
    }
}
