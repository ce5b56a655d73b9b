import QtQuick
import Orvanta

// Every screen is laid out in a column 420 to 600 px wide (never wider than the window),
// centred, on the page background with rounded corners and a soft shadow to each side.
Item {
    id: frame

    default property alias content: column.data
    readonly property alias column: column
    readonly property themeColors colors: OrvantaApp.theme.colors

    // Two shadows, black at alpha 0x14, offset 10 px to either side, blur radius 22: seen from
    // the column's edge their sum falls off as below (Gaussian, sigma 13.2).
    component SideShadow: Rectangle {
        required property bool leftSide
        width: 48
        height: column.height
        y: column.y
        x: leftSide ? column.x - width : column.x + column.width
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: leftSide ? 1.0 : 0.0; color: Qt.rgba(0, 0, 0, 0.0784) }
            GradientStop { position: leftSide ? 0.917 : 0.083; color: Qt.rgba(0, 0, 0, 0.0643) }
            GradientStop { position: leftSide ? 0.833 : 0.167; color: Qt.rgba(0, 0, 0, 0.0507) }
            GradientStop { position: leftSide ? 0.75 : 0.25; color: Qt.rgba(0, 0, 0, 0.0382) }
            GradientStop { position: leftSide ? 0.667 : 0.333; color: Qt.rgba(0, 0, 0, 0.0274) }
            GradientStop { position: leftSide ? 0.583 : 0.417; color: Qt.rgba(0, 0, 0, 0.0185) }
            GradientStop { position: leftSide ? 0.458 : 0.542; color: Qt.rgba(0, 0, 0, 0.0091) }
            GradientStop { position: leftSide ? 0.333 : 0.667; color: Qt.rgba(0, 0, 0, 0.0038) }
            GradientStop { position: leftSide ? 0.167 : 0.833; color: Qt.rgba(0, 0, 0, 0.0009) }
            GradientStop { position: leftSide ? 0.0 : 1.0; color: Qt.rgba(0, 0, 0, 0.0) }
        }
    }

    SideShadow { leftSide: true }
    SideShadow { leftSide: false }

    Rectangle {
        id: column
        objectName: "desktopColumn"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.min(frame.width, Math.max(420, Math.min(600, frame.width)))
        radius: 16
        color: frame.colors.pageBackground
        clip: true
    }
}
