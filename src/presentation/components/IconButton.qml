import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// A round icon button in one of three looks: "standard" (no container), "tonal" (secondary
// container) or "filled" (primary). The tooltip doubles as the accessible name.
// Its background is the style's own without the elevation layer: the button has no shadow, and
// the layer (an offscreen texture and three blurred shadow passes per button) is drawn for
// nothing, and not at all by the software renderer.
RoundButton {
    id: control

    property string iconSource
    property string tooltip
    property string look: "standard"
    property int iconSize: 24
    readonly property themeColors colors: OrvantaApp.theme.colors

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    flat: look === "standard"
    icon.source: iconSource
    icon.width: iconSize
    icon.height: iconSize
    icon.color: !enabled ? Qt.alpha(colors.onSurface, 0.38)
                : look === "filled" ? colors.onPrimary
                : look === "tonal" ? colors.onSecondaryContainer
                : colors.onSurfaceVariant
    display: AbstractButton.IconOnly
    text: tooltip
    Material.background: look === "filled" ? colors.primary
                       : look === "tonal" ? colors.secondaryContainer
                       : "transparent"
    Material.elevation: 0
    Accessible.name: tooltip

    background: Rectangle {
        implicitWidth: control.Material.buttonHeight
        implicitHeight: control.Material.buttonHeight
        radius: control.radius
        color: !control.enabled ? control.Material.buttonDisabledColor
             : control.checked || control.highlighted ? control.Material.highlightedButtonColor
             : control.Material.buttonColor

        Rectangle {
            anchors.fill: parent
            radius: control.radius
            visible: control.enabled && (control.hovered || control.visualFocus)
            color: control.Material.rippleColor
        }
        Rectangle {
            anchors.fill: parent
            radius: control.radius
            visible: control.down
            color: control.Material.rippleColor
        }
    }
    ToolTip.text: tooltip
    ToolTip.visible: tooltip.length > 0 && hovered
    ToolTip.delay: 600
}
