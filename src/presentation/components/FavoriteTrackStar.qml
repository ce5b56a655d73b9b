import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Orvanta

// A star for a track: a 36 x 36 marker when `action` is null, a compact button otherwise.
Item {
    id: star

    property bool isFavorite: false
    // A function called on press, or null for a marker that only shows.
    property var action: null
    property string tooltip
    // What the star is of (the track's title), for a screen reader.
    property string description

    readonly property bool interactive: typeof action === "function"
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property color iconColor: isFavorite
                                       ? (OrvantaApp.theme.dark ? "#FFB86B" : "#FFB300")
                                       : Qt.alpha(colors.onSurfaceVariant, 0.42)
    readonly property string iconSource: isFavorite ? "image://assets/icons/star_rounded.svg"
                                                    : "image://assets/icons/star_border_rounded.svg"

    implicitWidth: 36
    implicitHeight: 36

    ToolButton {
        anchors.fill: parent
        visible: star.interactive
        padding: 0
        icon.source: star.iconSource
        icon.color: star.iconColor
        icon.width: 23
        icon.height: 23
        display: AbstractButton.IconOnly
        text: star.tooltip
        Accessible.name: star.tooltip
        Accessible.description: star.description
        ToolTip.text: star.tooltip
        ToolTip.visible: hovered && star.tooltip.length > 0
        ToolTip.delay: 600
        onClicked: star.action()
    }

    IconImage {
        anchors.centerIn: parent
        visible: !star.interactive
        sourceSize: Qt.size(23, 23)
        source: star.iconSource
        color: star.iconColor
        Accessible.role: Accessible.Graphic
        Accessible.name: star.tooltip
        Accessible.description: star.description
    }

    HoverHandler {
        id: hover
        enabled: !star.interactive
    }
    ToolTip.text: tooltip
    ToolTip.visible: !interactive && hover.hovered && tooltip.length > 0
    ToolTip.delay: 600
}
