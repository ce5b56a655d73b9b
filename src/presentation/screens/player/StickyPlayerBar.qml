import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// Previous, play or pause, next; below them the elapsed time, the seek slider and the length.
ColumnLayout {
    id: barView

    required property PlayerBarState bar
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "playerBar"
    spacing: 20

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 20

        IconButton {
            objectName: "previousButton"
            implicitWidth: 44
            implicitHeight: 44
            look: "tonal"
            iconSource: "image://assets/icons/skip_previous.svg"
            tooltip: qsTrId("playerPreviousTooltip")
            onClicked: barView.bar.skipPrevious()
        }
        IconButton {
            objectName: "playPauseButton"
            implicitWidth: 52
            implicitHeight: 52
            look: "filled"
            iconSize: 40
            iconSource: barView.bar.playing ? "image://assets/icons/pause.svg" : "image://assets/icons/play_arrow.svg"
            tooltip: barView.bar.playing ? qsTrId("actionPause") : qsTrId("actionPlay")
            onClicked: barView.bar.playOrPause()
        }
        IconButton {
            objectName: "nextButton"
            implicitWidth: 44
            implicitHeight: 44
            look: "tonal"
            iconSource: "image://assets/icons/skip_next.svg"
            tooltip: qsTrId("playerNextTooltip")
            onClicked: barView.bar.skipNext()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0

        Label {
            objectName: "positionLabel"
            Layout.preferredWidth: 44
            text: barView.bar.positionText
            textFormat: Text.PlainText
            color: barView.colors.onSurfaceVariant
            font.pixelSize: OrvantaApp.theme.fontSize(12)
            font.weight: Font.Medium
        }
        Slider {
            id: seek
            objectName: "seekSlider"
            Layout.fillWidth: true
            implicitHeight: 24
            padding: 0
            from: 0
            to: 1
            enabled: barView.bar.totalKnown
            value: barView.bar.sliderValue
            // Read as a range by the accessibility interfaces, which know no from and to.
            readonly property real minimumValue: from
            readonly property real maximumValue: to
            Accessible.name: qsTrId("trackPositionSlider")
            Accessible.description: barView.bar.positionText + " / " + barView.bar.totalText
            onMoved: barView.bar.changeSeek(value)
            onPressedChanged: if (!pressed) barView.bar.endSeek(value)

            background: Item {
                x: seek.leftPadding
                y: seek.topPadding + seek.availableHeight / 2 - height / 2
                width: seek.availableWidth
                height: 2.5
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.alpha(barView.colors.primary, seek.enabled ? 0.24 : 0.12)
                }
                Rectangle {
                    width: seek.visualPosition * parent.width
                    height: parent.height
                    radius: height / 2
                    color: seek.enabled ? barView.colors.primary : Qt.alpha(barView.colors.onSurface, 0.38)
                }
            }
            handle: Rectangle {
                x: seek.leftPadding + seek.visualPosition * (seek.availableWidth - width)
                y: seek.topPadding + seek.availableHeight / 2 - height / 2
                width: 10
                height: 10
                radius: 5
                color: seek.enabled ? barView.colors.primary : Qt.alpha(barView.colors.onSurface, 0.38)
                Rectangle {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    radius: 12
                    color: barView.colors.primary
                    opacity: seek.pressed ? 0.12 : 0
                }
            }
        }
        Label {
            objectName: "totalLabel"
            Layout.preferredWidth: 44
            horizontalAlignment: Text.AlignRight
            text: barView.bar.totalText
            textFormat: Text.PlainText
            color: barView.colors.onSurfaceVariant
            font.pixelSize: OrvantaApp.theme.fontSize(12)
            font.weight: Font.Medium
        }
    }
}
