import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// A question with the toolkit's Cancel and OK; only OK answers yes (`confirmed`). Dismissing it
// counts as no.
Dialog {
    id: dialog

    property string body
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal confirmed()

    Material.elevation: OrvantaApp.softwareRendering ? 0 : 24
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    modal: true
    standardButtons: Dialog.Cancel | Dialog.Ok
    onAccepted: confirmed()

    PopupFocus {
        target: dialog
    }

    contentItem: Label {
        text: dialog.body
        textFormat: Text.PlainText
        color: dialog.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
