import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// The content of the add-music sheet: a catalogue search (it runs once typing pauses) whose
// results open the track preview, from where a track is added to the playlist.
ColumnLayout {
    id: content

    required property AddMusicState addMusic
    // Set by the sheet that holds this content.
    property var sheet
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "addMusicSheet"
    spacing: 8

    Label {
        text: qsTrId("controllerPlaylistAddMusic")
        textFormat: Text.PlainText
        color: content.colors.onSurface
        font.pixelSize: OrvantaApp.theme.fontSize(18)
        font.weight: Font.Medium
    }

    TextField {
        id: search
        objectName: "addMusicSearch"
        Layout.fillWidth: true
        placeholderText: qsTrId("controllerTrackSearchHint")
        text: content.addMusic ? content.addMusic.query : ""
        rightPadding: clearSearch.visible ? clearSearch.width + 8 : 12
        Accessible.name: qsTrId("controllerTrackSearchHint")
        onTextEdited: content.addMusic.query = text
        Component.onCompleted: forceActiveFocus()
        IconButton {
            id: clearSearch
            objectName: "addMusicClear"
            visible: search.text.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            iconSource: "image://assets/icons/close.svg"
            tooltip: qsTrId("clearTextTooltip")
            onClicked: content.addMusic.clear()
        }
    }

    ProgressBar {
        objectName: "addMusicProgress"
        Layout.fillWidth: true
        Layout.preferredHeight: 2
        indeterminate: true
        visible: content.addMusic !== null && (content.addMusic.searching || content.addMusic.adding)
    }

    Label {
        objectName: "addMusicEmpty"
        visible: content.addMusic !== null && content.addMusic.showEmpty
        Layout.fillWidth: true
        text: qsTrId("controllerSearchEmpty")
        textFormat: Text.PlainText
        color: content.colors.onSurfaceVariant
        horizontalAlignment: Text.AlignHCenter
    }

    ListView {
        id: results
        objectName: "addMusicResults"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: content.addMusic ? content.addMusic.results : null
        ScrollBar.vertical: ListScrollBar {
            Accessible.name: qsTrId("controllerTracksTitle")
        }
        FocusInView {
            flickable: results
        }
        delegate: ActionDelegate {
            id: result
            required property int index
            required property string title
            required property string subtitle
            objectName: "addMusicResult"
            width: ListView.view.width
            leftPadding: 0
            rightPadding: 0
            text: title
            Accessible.description: subtitle
            onClicked: content.addMusic.openPreview(index)
            contentItem: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: result.title
                        textFormat: Text.PlainText
                        color: content.colors.onSurface
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: result.subtitle.length > 0
                        Layout.fillWidth: true
                        text: result.subtitle
                        textFormat: Text.PlainText
                        color: content.colors.onSurfaceVariant
                        font.pixelSize: OrvantaApp.theme.fontSize(13)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    objectName: "addMusicInfo"
                    implicitWidth: 36
                    implicitHeight: 36
                    enabled: content.addMusic !== null && !content.addMusic.adding
                    iconSource: "image://assets/icons/info_outline.svg"
                    tooltip: qsTrId("controllerPlaylistTrackInfo")
                    Accessible.description: result.title
                    onClicked: content.addMusic.openPreview(result.index)
                }
            }
        }
    }
}
