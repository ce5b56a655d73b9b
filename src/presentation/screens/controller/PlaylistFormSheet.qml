import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvanta

// The content of the new-playlist and edit-playlist sheets: name, sort order, autoplay, cover,
// Save, and in the edit sheet Delete (after a confirmation).
Flickable {
    id: content

    required property PlaylistFormState form
    // Set by the sheet that holds this content.
    property var sheet
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "playlistFormSheet"
    contentHeight: column.implicitHeight + 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        width: content.width
        spacing: 12
        visible: content.form !== null

        Label {
            objectName: "playlistFormTitle"
            text: content.form && content.form.isEdit ? qsTrId("controllerPlaylistEditTitle")
                                                      : qsTrId("controllerPlaylistNewTitle")
            textFormat: Text.PlainText
            color: content.colors.onSurface
            font.pixelSize: OrvantaApp.theme.fontSize(22)
        }

        FormTextField {
            id: nameField
            objectName: "playlistNameField"
            Layout.fillWidth: true
            label: qsTrId("controllerPlaylistName")
            errorText: content.form ? content.form.nameError : ""
            onTextEdited: text => content.form.nameText = text
            Component.onCompleted: if (content.form) editor.text = content.form.nameText
        }

        FormTextField {
            objectName: "playlistSortField"
            Layout.fillWidth: true
            label: qsTrId("controllerPlaylistSortLabel")
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: text => content.form.sortText = text
            Component.onCompleted: if (content.form) editor.text = content.form.sortText
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTrId("controllerPlaylistUseAuto")
                textFormat: Text.PlainText
                color: content.colors.onSurface
            }
            Switch {
                objectName: "playlistAutoplaySwitch"
                // The knob's shadow is a layer with a blur shader, which the software renderer
                // does not draw: without it the knob is drawn plain.
                Component.onCompleted: if (OrvantaApp.softwareRendering) indicator.Material.elevation = 0
                scale: 0.8
                checked: content.form ? content.form.useInAutoPlayback : false
                Accessible.name: qsTrId("controllerPlaylistUseAuto")
                // As by a click: the toolkit's own toggle for a screen reader tells nobody.
                Accessible.onToggleAction: { toggle(); toggled() }
                Accessible.onPressAction: { toggle(); toggled() }
                onToggled: content.form.useInAutoPlayback = checked
            }
        }

        ActionDelegate {
            objectName: "playlistCoverRow"
            Layout.fillWidth: true
            leftPadding: 0
            rightPadding: 0
            text: qsTrId("controllerPlaylistCoverPick")
            onClicked: coverPicker.open()
            contentItem: RowLayout {
                Label {
                    Layout.fillWidth: true
                    text: qsTrId("controllerPlaylistCoverPick")
                    textFormat: Text.PlainText
                    color: content.colors.onSurface
                }
                Rectangle {
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 6
                    clip: true
                    color: "transparent"
                    Image {
                        id: thumbnail
                        anchors.fill: parent
                        source: content.form ? content.form.coverThumbnail : ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    IconImage {
                        visible: thumbnail.status !== Image.Ready
                        anchors.fill: parent
                        sourceSize: Qt.size(24, 24)
                        source: "image://assets/icons/image.svg"
                        color: content.colors.onSurfaceVariant
                    }
                }
            }
        }
        Label {
            objectName: "pickedFileName"
            visible: text.length > 0
            Layout.fillWidth: true
            text: content.form ? content.form.pickedFileName : ""
            textFormat: Text.PlainText
            color: content.colors.onSurfaceVariant
            font.pixelSize: OrvantaApp.theme.fontSize(12)
            elide: Text.ElideMiddle
        }

        FilledButton {
            objectName: "playlistSaveButton"
            Layout.fillWidth: true
            text: qsTrId("controllerPlaylistSave")
            busy: content.form !== null && content.form.saving
            enabled: content.form !== null && !content.form.saving && !content.form.deleting
            onClicked: content.form.save()
        }
        Button {
            objectName: "playlistDeleteButton"
            visible: content.form !== null && content.form.isEdit
            Layout.fillWidth: true
            flat: true
            font.capitalization: Font.MixedCase
            enabled: content.form !== null && !content.form.saving && !content.form.deleting
            text: qsTrId("controllerPlaylistDelete")
            Accessible.name: text
            onClicked: deleteConfirm.open()
            background: Rectangle {
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: content.colors.outline
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: content.form !== null && content.form.deleting
            }
        }
    }

    FileDialog {
        id: coverPicker
        objectName: "coverPicker"
        nameFilters: ["*.png *.jpg *.jpeg *.webp *.gif"]
        onAccepted: content.form.pickCover(selectedFile)
    }

    ConfirmDialog {
        id: deleteConfirm
        objectName: "deletePlaylistConfirm"
        title: qsTrId("controllerPlaylistDeleteTitle")
        body: qsTrId("controllerPlaylistDeleteBody")
        onConfirmed: content.form.deletePlaylist()
    }
}
