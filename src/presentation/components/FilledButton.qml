import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The filled button: primary container, fully rounded; while `busy` a small progress ring
// takes the place of the icon (or of the whole label when `busyText` is empty).
Button {
    id: control

    property bool busy: false
    property string busyText
    property string iconSource
    // Icons that point along the reading direction turn round right to left.
    property bool mirrorIcon: false
    property int busySize: 20
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property color contentColor: enabled ? colors.onPrimary : Qt.alpha(colors.onSurface, 0.38)

    implicitHeight: 40
    leftPadding: 24
    rightPadding: 24
    font.pixelSize: OrvantaApp.theme.fontSize(14)
    font.weight: Font.Medium
    Accessible.name: text

    background: Rectangle {
        radius: height / 2
        color: control.enabled ? control.colors.primary : Qt.alpha(control.colors.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.colors.onPrimary
            opacity: !control.enabled ? 0 : control.pressed ? 0.12 : control.hovered || control.visualFocus ? 0.08 : 0
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                visible: control.busy
                running: control.busy
                Layout.preferredWidth: control.busySize
                Layout.preferredHeight: control.busySize
                padding: 0
                Material.accent: control.contentColor
            }
            IconImage {
                visible: !control.busy && control.iconSource.length > 0
                sourceSize: Qt.size(18, 18)
                source: control.iconSource
                color: control.contentColor
                mirror: control.mirrorIcon && control.mirrored
            }
            Label {
                readonly property string shown: control.busy ? control.busyText : control.text
                visible: shown.length > 0
                text: shown
                textFormat: Text.PlainText
                color: control.contentColor
                font: control.font
            }
        }
    }
}
