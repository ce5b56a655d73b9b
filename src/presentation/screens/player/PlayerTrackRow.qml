import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// One track of the playlist: title, meta line, duration, the details button of a ready track and
// its favourite star (display only). The track that is loaded is shown selected.
ActionDelegate {
    id: row

    required property int index
    required property string title
    required property string subtitle
    required property string duration
    required property bool ready
    required property bool favorite
    required current
    property bool showDivider: false
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal activated()
    signal infoRequested()

    objectName: "trackRow"
    leftPadding: 20
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    onClicked: row.activated()
    Accessible.name: title
    Accessible.description: [subtitle, duration].filter(part => part.length > 0).join(", ")

    background: Rectangle {
        color: row.current ? Qt.alpha(row.colors.primaryContainer.valid ? row.colors.primaryContainer
                                                                         : row.colors.primary, 0.35)
                           : "transparent"
        Rectangle {
            anchors.fill: parent
            color: row.colors.onSurface
            opacity: row.pressed ? 0.10 : row.visualFocus ? 0.08 : row.hovered ? 0.05 : 0
        }
        Rectangle {
            visible: row.showDivider
            width: parent.width
            height: 1
            color: row.colors.outlineVariant
        }
    }

    contentItem: RowLayout {
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                color: row.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                visible: row.subtitle.length > 0
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                color: row.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(14)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Label {
            objectName: "trackDuration"
            visible: row.duration.length > 0
            Layout.leftMargin: 8
            text: row.duration
            textFormat: Text.PlainText
            color: row.colors.onSurfaceVariant
            font.pixelSize: OrvantaApp.theme.fontSize(12)
            font.weight: Font.Medium
        }
        Item {
            visible: row.duration.length > 0 && row.ready
            Layout.preferredWidth: 4
        }
        IconButton {
            objectName: "trackInfoButton"
            visible: row.ready
            implicitWidth: 24
            implicitHeight: 24
            iconSize: 20
            iconSource: "image://assets/icons/info_outline.svg"
            tooltip: qsTrId("controllerPlaylistTrackInfo")
            Accessible.description: row.title
            onClicked: row.infoRequested()
        }
        FavoriteTrackStar {
            isFavorite: row.favorite
            description: row.title
            tooltip: row.favorite ? qsTrId("controllerUnfavoriteTrackTooltip") : qsTrId("controllerFavoriteTrackTooltip")
        }
    }
}
