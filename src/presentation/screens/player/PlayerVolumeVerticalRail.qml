import QtQuick
import Orvanta

// The vertical volume rail: a 4 px track, the filled part standing on its bottom, and a 20 px
// thumb. Every pointer event in the 44 px wide area sets the volume; the page does not scroll
// while it is held. The arrow keys and a screen reader step it by a twentieth, as a tap there.
Item {
    id: area

    required property PlayerVolumeRailState rail
    // Read as a range by the accessibility interfaces.
    readonly property real value: rail.volume
    readonly property real minimumValue: 0
    readonly property real maximumValue: 1
    readonly property real stepSize: 0.05
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property color activeColor: colors.primary
    readonly property color inactiveColor: colors.surfaceContainerHighest.valid ? colors.surfaceContainerHighest
                                                                                : colors.surface

    objectName: "volumeRail"
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: qsTrId("volumeSliderName")
    Accessible.description: rail.volumeText
    Accessible.onIncreaseAction: rail.step(stepSize)
    Accessible.onDecreaseAction: rail.step(-stepSize)
    Keys.onUpPressed: rail.step(stepSize)
    Keys.onRightPressed: rail.step(stepSize)
    Keys.onDownPressed: rail.step(-stepSize)
    Keys.onLeftPressed: rail.step(-stepSize)

    Binding {
        target: area.rail
        property: "railHeight"
        value: area.height
    }

    Rectangle {
        id: track
        x: (area.width - width) / 2
        y: area.rail.trackPadY
        width: 4
        height: area.rail.trackH
        radius: 2
        color: area.inactiveColor
    }

    Rectangle {
        objectName: "volumeFill"
        visible: area.rail.volume > 0
        x: track.x
        width: 4
        height: track.height * area.rail.volume
        y: track.y + track.height - height
        radius: 2
        color: area.activeColor
    }

    // The thumb's shadow: 22 % of the shadow colour, 1 px down, softened.
    Rectangle {
        x: thumb.x - 1
        y: thumb.y
        width: thumb.width + 2
        height: thumb.height + 2
        radius: height / 2
        color: Qt.alpha(area.colors.shadow.valid ? area.colors.shadow : "black", 0.22)
    }

    Rectangle {
        id: thumb
        objectName: "volumeThumb"
        x: (area.width - width) / 2
        y: track.y + (track.height - height) * (1 - area.rail.volume)
        width: 20
        height: 20
        radius: 10
        color: area.activeColor
        // Where the keyboard is.
        Rectangle {
            anchors.centerIn: parent
            z: -1
            visible: area.activeFocus
            width: 32
            height: 32
            radius: 16
            color: Qt.alpha(area.activeColor, 0.2)
        }
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => area.rail.press(mouse.y)
        onPositionChanged: mouse => area.rail.move(mouse.y)
        onReleased: area.rail.release()
        onCanceled: area.rail.release()
    }
}
