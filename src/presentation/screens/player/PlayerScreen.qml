import QtQuick
import QtQuick.Controls
import Orvanta

// The player role's screen: a progress ring while it boots, then the boot error or the main view.
Page {
    id: screen

    required property PlayerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "playerScreen"
    background: Rectangle { color: screen.colors.pageBackground }

    Component.onCompleted: screenState.start()

    Connections {
        target: screen.screenState
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }
    Connections {
        target: screen.screenState.bar
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: screen.screenState.loading ? loadingView
                         : screen.screenState.hasBootError ? bootErrorView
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
            screenState: screen.screenState
        }
    }
    Component {
        id: mainView
        PlayerMainView {
            screenState: screen.screenState
        }
    }
}
