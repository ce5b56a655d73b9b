import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// A menu entry whose text is shown as it is. The style's own label reads markup: a server or
// playlist name with a picture in it would be fetched, or take the app down.
MenuItem {
    id: entry

    // A menu entry's role offers a screen reader no action of its own.
    Accessible.onPressAction: triggered()

    contentItem: Label {
        readonly property real indicatorPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
        leftPadding: entry.mirrored ? 0 : indicatorPadding
        rightPadding: entry.mirrored ? indicatorPadding : 0
        text: entry.text
        textFormat: Text.PlainText
        font: entry.font
        color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
