import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The content of the track preview sheet: the track's details and cover, its own transport to
// listen to it here, playing it once on the venue, and removing it from or adding it to the
// playlist shown when the caller offers that.
Flickable {
    id: content

    required property TrackPreviewState preview
    // Set by the sheet that holds this content.
    property var sheet
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "trackPreviewSheet"
    contentHeight: column.implicitHeight + 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    component DetailLine: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        color: content.colors.onSurfaceVariant
        font.pixelSize: OrvantaApp.theme.fontSize(14)
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    ColumnLayout {
        id: column
        width: content.width
        spacing: 12
        visible: content.preview !== null

        Label {
            objectName: "previewTitle"
            Layout.fillWidth: true
            text: content.preview ? content.preview.title : ""
            textFormat: Text.PlainText
            color: content.colors.onSurface
            font.pixelSize: OrvantaApp.theme.fontSize(22)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Label {
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: content.preview ? content.preview.author : ""
                    textFormat: Text.PlainText
                    color: content.colors.onSurface
                    font.pixelSize: OrvantaApp.theme.fontSize(16)
                    elide: Text.ElideRight
                }
                DetailLine {
                    text: qsTrId("controllerTrackPreviewGenre") + ": " + (content.preview ? content.preview.genre : "")
                }
                DetailLine {
                    text: qsTrId("controllerTrackPreviewMood") + ": " + (content.preview ? content.preview.mood : "")
                }
                DetailLine {
                    objectName: "previewDuration"
                    text: qsTrId("controllerTrackPreviewDuration") + ": "
                          + (content.preview ? content.preview.durationLabel : "")
                }
            }
            Rectangle {
                Layout.preferredWidth: 92
                Layout.preferredHeight: 92
                radius: 12
                clip: true
                color: content.colors.surfaceContainerHighest
                Image {
                    id: cover
                    anchors.fill: parent
                    source: content.preview ? content.preview.coverUrl : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                IconImage {
                    visible: cover.status !== Image.Ready
                    anchors.centerIn: parent
                    sourceSize: Qt.size(34, 34)
                    source: "image://assets/icons/music_note.svg"
                    color: content.colors.onSurfaceVariant
                }
            }
        }

        Label {
            objectName: "previewError"
            visible: content.preview !== null && content.preview.error.length > 0
            Layout.fillWidth: true
            text: content.preview ? content.preview.error : ""
            textFormat: Text.PlainText
            color: content.colors.error
            wrapMode: Text.Wrap
        }

        BusyIndicator {
            visible: content.preview !== null && content.preview.loading
            Layout.alignment: Qt.AlignHCenter
        }

        ColumnLayout {
            objectName: "previewTransport"
            visible: content.preview !== null && !content.preview.loading && content.preview.error.length === 0
            Layout.fillWidth: true
            spacing: 4
            IconButton {
                objectName: "previewPlayButton"
                Layout.alignment: Qt.AlignHCenter
                look: "filled"
                implicitWidth: 64
                implicitHeight: 64
                iconSize: 40
                iconSource: content.preview && content.preview.playing ? "image://assets/icons/pause.svg"
                                                                       : "image://assets/icons/play_arrow.svg"
                tooltip: content.preview && content.preview.playing ? qsTrId("actionPause") : qsTrId("actionPlay")
                onClicked: content.preview.playOrPause()
            }
            Slider {
                id: position
                objectName: "previewPosition"
                Layout.fillWidth: true
                enabled: content.preview !== null && content.preview.seekable
                from: 0
                to: 1
                // Read as a range by the accessibility interfaces, which know no from and to.
                readonly property real minimumValue: from
                readonly property real maximumValue: to
                Accessible.name: qsTrId("trackPositionSlider")
                Accessible.description: timeText.text
                onMoved: content.preview.seekTo(value)
                Binding on value {
                    when: !position.pressed
                    value: content.preview ? content.preview.progress : 0
                }
            }
            Label {
                id: timeText
                objectName: "previewTime"
                Layout.alignment: Qt.AlignHCenter
                text: content.preview ? content.preview.timeText : ""
                textFormat: Text.PlainText
                color: content.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(12)
                font.weight: Font.Medium
            }
        }

        FilledButton {
            objectName: "playOnceButton"
            Layout.alignment: Qt.AlignHCenter
            iconSource: "image://assets/icons/play_arrow.svg"
            text: qsTrId("controllerPlaylistPlayOnce")
            onClicked: content.preview.playOnce()
        }

        // Removing asks first and leaves the sheet open until the playlist has been reloaded;
        // adding closes the sheet first.
        Button {
            objectName: "previewRemoveButton"
            visible: content.preview !== null && content.preview.canRemove
            Layout.alignment: Qt.AlignHCenter
            flat: true
            font.capitalization: Font.MixedCase
            text: qsTrId("controllerPlaylistRemoveFromPlaylist")
            Accessible.name: text
            onClicked: removeConfirm.open()
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: content.colors.outline
            }
        }
        FilledButton {
            objectName: "previewAddButton"
            visible: content.preview !== null && content.preview.canAdd
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: content.width
            iconSource: "image://assets/icons/playlist_add.svg"
            text: qsTrId("controllerTrackPreviewAddToPlaylist")
            onClicked: content.preview.add()
        }
    }

    ConfirmDialog {
        id: removeConfirm
        objectName: "removeTrackConfirm"
        title: qsTrId("controllerPlaylistRemoveConfirmTitle")
        body: qsTrId("controllerPlaylistRemoveConfirmBody")
        onConfirmed: if (content.preview) content.preview.remove()
    }
}
