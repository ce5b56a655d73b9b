import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// A row of a side drawer: leading icon, title and an optional subtitle; `current` marks it.
ActionDelegate {
    id: entry
    property string iconSource
    property string subtitle
    readonly property themeColors colors: OrvantaApp.theme.colors
    Layout.fillWidth: true
    leftPadding: 20
    rightPadding: 16
    Accessible.description: subtitle
    background: Rectangle {
        color: entry.current ? entry.colors.secondaryContainer : "transparent"
        Rectangle {
            anchors.fill: parent
            color: entry.colors.onSurface
            opacity: entry.pressed ? 0.10 : entry.visualFocus ? 0.08 : entry.hovered ? 0.05 : 0
        }
    }
    contentItem: RowLayout {
        spacing: 16
        IconImage {
            sourceSize: Qt.size(24, 24)
            source: entry.iconSource
            color: entry.current ? entry.colors.onSecondaryContainer : entry.colors.onSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: entry.text
                textFormat: Text.PlainText
                color: entry.current ? entry.colors.onSecondaryContainer : entry.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                font.weight: entry.current ? Font.DemiBold : Font.Normal
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                visible: entry.subtitle.length > 0
                Layout.fillWidth: true
                text: entry.subtitle
                textFormat: Text.PlainText
                color: entry.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(14)
                elide: Text.ElideRight
            }
        }
    }
}
