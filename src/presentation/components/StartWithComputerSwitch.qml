import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// The drawers' "Start with the computer" switch: the app then starts with the user's session,
// under its supervisor, so that a venue's player plays again after a reboot.
SwitchDelegate {
    id: entry
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "drawerStartWithComputer"
    Layout.fillWidth: true
    leftPadding: 20
    rightPadding: 16
    text: qsTrId("startWithComputer")
    checked: OrvantaApp.autostart.enabled
    onToggled: OrvantaApp.autostart.enabled = checked
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // A screen reader toggles it as a click does (the delegate's role offers no action).
    Accessible.onToggleAction: { toggle(); toggled() }
    Accessible.onPressAction: { toggle(); toggled() }
    // The knob's shadow is a layer with a blur shader, which the software renderer does not draw:
    // without it the knob is drawn plain.
    Component.onCompleted: if (OrvantaApp.softwareRendering) indicator.Material.elevation = 0
}
