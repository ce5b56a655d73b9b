import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// The sign-in screen's server menu: the catalogue's servers, the current one checked.
Menu {
    id: menu

    required property LoginScreenState screenState

    objectName: "serverMenu"
    Material.elevation: OrvantaApp.softwareRendering ? 0 : 8

    Repeater {
        model: menu.screenState.serverNames

        PlainMenuItem {
            required property string modelData
            required property int index
            height: 48
            text: modelData
            readonly property bool current: index === menu.screenState.currentServerIndex
            checkable: true
            checked: current
            // The state decides what is checked, not the click.
            onToggled: checked = Qt.binding(() => current)
            onTriggered: menu.screenState.chooseServer(index)
        }
    }
}
