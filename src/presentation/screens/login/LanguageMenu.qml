import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// The sign-in screen's language menu: one entry per interface language; choosing one switches to it.
Menu {
    id: menu

    required property LoginScreenState screenState

    objectName: "languageMenu"
    Material.elevation: OrvantaApp.softwareRendering ? 0 : 8

    Repeater {
        model: menu.screenState.languageCodes

        PlainMenuItem {
            required property string modelData
            height: 48
            text: qsTrId(menu.screenState.localeLabelId(modelData))
            onTriggered: OrvantaApp._setLocale(modelData)
        }
    }
}
