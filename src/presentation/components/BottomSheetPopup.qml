import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// A modal sheet that rises from the bottom of the content column, over a dimmed window.
Popup {
    id: sheet

    // Colour of the barrier behind the sheet.
    property color barrierColor: Qt.rgba(0, 0, 0, 0.54)
    readonly property Item host: Overlay.overlay

    Material.elevation: OrvantaApp.softwareRendering ? 0 : 24
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    parent: Overlay.overlay
    width: Math.min(parent ? parent.width : 0, 600)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0

    Overlay.modal: Rectangle {
        color: sheet.barrierColor
    }

    PopupFocus {
        target: sheet
    }

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.parent ? sheet.parent.height : 0
            to: sheet.parent ? sheet.parent.height - sheet.height : 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"
            to: sheet.parent ? sheet.parent.height : 0
            duration: 200
            easing.type: Easing.InCubic
        }
    }
}
