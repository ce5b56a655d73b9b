import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// A round icon button in one of three looks: "standard" (no container), "tonal" (secondary
// container) or "filled" (primary). The tooltip doubles as the accessible name.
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
    ToolTip.text: tooltip
    ToolTip.visible: tooltip.length > 0 && hovered
    ToolTip.delay: 600
}
