import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Orvanta

// The logo, and in the normal form the brand name beside it. The picture carries its own
// rounded corners (a quarter of its side: 6 px at 24 px, 8 px at 32 px).
RowLayout {
    id: mark

    property bool compact: false

    spacing: 8

    Image {
        Layout.preferredWidth: mark.compact ? 24 : 32
        Layout.preferredHeight: Layout.preferredWidth
        source: "image://assets/images/logo.webp"
        sourceSize: Qt.size(64, 64)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    Label {
        visible: !mark.compact
        Layout.fillWidth: true
        text: "Orvanta"
        textFormat: Text.PlainText
        font.pixelSize: OrvantaApp.theme.fontSize(16)
        font.weight: Font.Bold
        font.letterSpacing: 0
        color: OrvantaApp.theme.colors.onSurface
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
