import QtQuick
import QtQuick.Controls
import Orvanta

// Shows the app's snack messages at the bottom of the content column.
Item {
    id: host

    readonly property SnackMessages messages: OrvantaApp.snacks
    readonly property themeColors colors: OrvantaApp.theme.colors

    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.messages.showing ? 16 : -height
        width: Math.min(parent.width - 32, 560)
        height: Math.max(48, text.implicitHeight + 28)
        radius: 4
        color: host.colors.inverseSurface
        opacity: host.messages.showing ? 1 : 0
        visible: opacity > 0
        // Announced: the screen reader's bridge tells of a notification as it shows and of each
        // new text it takes while shown.
        Accessible.role: Accessible.Notification
        Accessible.name: host.messages.current

        Behavior on opacity { NumberAnimation { duration: 150 } }
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150 } }

        Label {
            id: text
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: host.messages.current
            textFormat: Text.PlainText
            color: host.colors.inverseOnSurface
            wrapMode: Text.Wrap
        }

        TapHandler {
            onTapped: host.messages.dismiss()
        }
    }
}
