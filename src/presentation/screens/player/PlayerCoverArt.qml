import QtQuick
import QtQuick.Controls.impl
import Orvanta

// The square cover with 12 px rounded corners: the picture of `source` (embedded in the file, or
// from the network), or the placeholder while there is none or it cannot be loaded.
Item {
    id: cover

    property string source
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property int radius: 12

    objectName: "coverArt"

    Rectangle {
        objectName: "coverPlaceholder"
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        radius: cover.radius
        color: cover.colors.surfaceContainerHighest.valid ? cover.colors.surfaceContainerHighest : cover.colors.surface
        IconImage {
            anchors.centerIn: parent
            sourceSize: Qt.size(72, 72)
            source: "image://assets/icons/album.svg"
            color: cover.colors.onSurfaceVariant
        }
    }

    Image {
        id: picture
        objectName: "coverPicture"
        anchors.fill: parent
        visible: status === Image.Ready
        source: cover.source
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(cover.width * 2, cover.height * 2)
    }

    // Rounds the picture's corners: a frame in the page colour whose inner edge is the rounded
    // square (Qt Quick 6.4 has no masking of its own).
    Rectangle {
        visible: picture.visible
        anchors.fill: parent
        anchors.margins: -cover.radius
        radius: cover.radius * 2
        color: "transparent"
        border.width: cover.radius
        border.color: cover.colors.pageBackground
    }
}
