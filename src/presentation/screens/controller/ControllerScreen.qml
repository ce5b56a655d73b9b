import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// The controller role's screen: a progress ring while it loads, then the error or the main view.
Page {
    id: screen

    required property ControllerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "controllerScreen"
    background: Rectangle { color: screen.colors.pageBackground }

    Component.onCompleted: screenState.start()

    Connections {
        target: screen.screenState
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }

    Loader {
        anchors.fill: parent
        // Under the settings page it is out of sight, and so out of the keyboard's and a screen
        // reader's way.
        visible: !settingsPage.active
        sourceComponent: screen.screenState.loading ? loadingView
                         : screen.screenState.hasError ? errorView
                         : mainView
    }

    Component {
        id: loadingView
        Item {
            BusyIndicator {
                objectName: "controllerLoading"
                anchors.centerIn: parent
            }
        }
    }
    // A failed first load: what went wrong, loading again, or signing out (there is no drawer).
    Component {
        id: errorView
        ColumnLayout {
            objectName: "controllerError"
            spacing: 0
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                color: screen.colors.chromeScrim
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 20
                    text: qsTrId("playerErrorTitle")
                    textFormat: Text.PlainText
                    color: screen.colors.onSurface
                    font.pixelSize: OrvantaApp.theme.fontSize(22)
                }
            }
            Item { Layout.fillHeight: true }
            Label {
                objectName: "controllerErrorText"
                Layout.fillWidth: true
                padding: 24
                text: screen.screenState.error
                textFormat: Text.PlainText
                color: screen.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                FilledButton {
                    id: retryButton
                    objectName: "controllerRetry"
                    text: qsTrId("actionRetry")
                    enabled: !screen.screenState.loggingOut
                    onClicked: screen.screenState.retry()
                    Component.onCompleted: forceActiveFocus()
                }
                FilledButton {
                    objectName: "controllerErrorLogout"
                    iconSource: "image://assets/icons/logout.svg"
                    mirrorIcon: true
                    text: qsTrId("actionLogout")
                    busy: screen.screenState.loggingOut
                    enabled: !screen.screenState.loggingOut
                    onClicked: screen.screenState.logout()
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
    Component {
        id: mainView
        ControllerMainView {
            screenState: screen.screenState
        }
    }

    // The settings page over everything while it is open. The keyboard goes to it, and back to
    // where it was once it closes.
    Loader {
        id: settingsPage
        property Item returnFocus: null
        anchors.fill: parent
        active: screen.screenState.settings !== null
        sourceComponent: ControllerSettingsScreen {
            settings: screen.screenState.settings
            onBackRequested: screen.screenState.closeSettings()
        }
        onLoaded: {
            returnFocus = Window.activeFocusItem
            item.takeFocus()
        }
        // Once the view under it shows again.
        onActiveChanged: if (!active && returnFocus) Qt.callLater(returnFocus.forceActiveFocus)
    }
}
