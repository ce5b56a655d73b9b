import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// Stands in for the player and controller screens: names the role and signs out.
Page {
    id: page

    required property RootScreenState root
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property bool controller: root.screen === RootScreenState.Controller

    objectName: controller ? "controllerPage" : "playerPage"
    background: Rectangle { color: page.colors.pageBackground }

    header: ToolBar {
        implicitHeight: 64
        leftPadding: 16
        rightPadding: 8
        background: Rectangle { color: page.colors.surface }
        RowLayout {
            anchors.fill: parent
            BrandMark {
                compact: true
            }
            Label {
                Layout.fillWidth: true
                text: page.controller ? qsTrId("loginModeController") : qsTrId("loginModePlayer")
                font.pixelSize: OrvantaApp.theme.fontSize(22)
                color: page.colors.onSurface
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "logoutButton"
                iconSource: "image://assets/icons/logout.svg"
                tooltip: qsTrId("actionLogout")
                enabled: !page.root.loggingOut
                onClicked: page.root.logOut()
            }
        }
    }

    IconImage {
        anchors.centerIn: parent
        sourceSize: Qt.size(96, 96)
        source: page.controller ? "image://assets/icons/tune.svg" : "image://assets/icons/speaker.svg"
        color: Qt.alpha(page.colors.onSurfaceVariant, 0.4)
    }
}
