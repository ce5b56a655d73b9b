import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The controller's settings page: who is signed in with their password, and the venue's other
// logins, each with its own password button. Pull down or Retry to load the list again.
Page {
    id: page

    required property ControllerSettingsState settings
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal backRequested()

    objectName: "controllerSettingsScreen"

    // The keyboard starts at Back.
    function takeFocus() {
        backButton.forceActiveFocus()
    }
    background: Rectangle { color: page.colors.pageBackground }

    Connections {
        target: page.settings
        function onMessage(text) { OrvantaApp.snacks.show(text) }
    }

    StateSheet {
        host: page
        active: page.settings.sheetOpen
        content: passwordSheetContent
        initialSize: 0.34
        maximumSize: 0.88
        minimumSize: 0.28
        onDismissed: page.settings.closeSheet()
    }

    header: ToolBar {
        background: Rectangle { color: page.colors.chromeScrim }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            IconButton {
                id: backButton
                objectName: "settingsBackButton"
                iconSource: "image://assets/icons/arrow_back.svg"
                tooltip: qsTrId("actionBack")
                onClicked: page.backRequested()
            }
            Label {
                Layout.fillWidth: true
                text: qsTrId("controllerSettingsTitle")
                textFormat: Text.PlainText
                color: page.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(22)
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(column.implicitHeight, height + 1)
        boundsBehavior: Flickable.DragAndOvershootBounds
        FocusInView {
            flickable: flick
        }
        // Pulling the page down loads the list again.
        onDragEnded: if (contentY < -64 && !page.settings.loading) page.settings.load()

        ColumnLayout {
            id: column
            width: Math.min(flick.width, 720)
            x: (flick.width - width) / 2
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            Rectangle {
                objectName: "signedInCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: cardRow.implicitHeight + 24
                radius: 12
                color: page.colors.surfaceContainerLow
                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    IconImage {
                        sourceSize: Qt.size(28, 28)
                        source: "image://assets/icons/person.svg"
                        color: page.colors.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: qsTrId("controllerSettingsSignedInAs")
                            textFormat: Text.PlainText
                            color: page.colors.outline
                            font.pixelSize: OrvantaApp.theme.fontSize(12)
                            font.weight: Font.Medium
                        }
                        Label {
                            objectName: "signedInLogin"
                            Layout.fillWidth: true
                            text: page.settings.login
                            textFormat: Text.PlainText
                            color: page.colors.onSurface
                            font.pixelSize: OrvantaApp.theme.fontSize(16)
                            font.weight: 600
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Button {
                        objectName: "ownPasswordButton"
                        flat: true
                        font.capitalization: Font.MixedCase
                        text: qsTrId("controllerSettingsChangePassword")
                        onClicked: page.settings.openOwnSheet()
                    }
                }
            }

            Label {
                Layout.leftMargin: 20
                text: qsTrId("controllerSettingsVenueAccounts")
                textFormat: Text.PlainText
                color: page.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(14)
                font.weight: 600
            }

            BusyIndicator {
                objectName: "accountsLoading"
                visible: page.settings.loading
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
            }

            ColumnLayout {
                objectName: "accountsError"
                visible: !page.settings.loading && page.settings.hasError
                Layout.fillWidth: true
                Layout.topMargin: 24
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    text: page.settings.error
                    textFormat: Text.PlainText
                    color: page.colors.error
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    objectName: "accountsRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTrId("actionRetry")
                    font.capitalization: Font.MixedCase
                    highlighted: true
                    onClicked: page.settings.load()
                }
            }

            Label {
                objectName: "noOtherAccounts"
                visible: !page.settings.loading && !page.settings.hasError && page.settings.accounts.length === 0
                Layout.fillWidth: true
                Layout.topMargin: 24
                padding: 20
                text: qsTrId("controllerSettingsNoOtherUsers")
                textFormat: Text.PlainText
                color: page.colors.onSurfaceVariant
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Repeater {
                model: page.settings.loading || page.settings.hasError ? [] : page.settings.accounts
                delegate: ItemDelegate {
                    id: account
                    required property int index
                    required property var modelData
                    objectName: "accountRow"
                    Layout.fillWidth: true
                    leftPadding: 20
                    rightPadding: 8
                    hoverEnabled: false
                    Accessible.name: modelData.login
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: account.modelData.login
                            textFormat: Text.PlainText
                            color: page.colors.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        IconButton {
                            objectName: "memberPasswordButton"
                            iconSource: "image://assets/icons/lock.svg"
                            tooltip: qsTrId("controllerSettingsChangePassword")
                            onClicked: page.settings.openMemberSheet(account.index)
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 32 }
        }
    }

    Component {
        id: passwordSheetContent
        ColumnLayout {
            objectName: "passwordSheet"
            property var sheet
            spacing: 12
            Label {
                objectName: "passwordSheetTitle"
                Layout.fillWidth: true
                text: page.settings.sheetTitle
                textFormat: Text.PlainText
                color: page.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(18)
                font.weight: 600
                elide: Text.ElideRight
            }
            FormTextField {
                id: passwordField
                objectName: "newPasswordField"
                Layout.fillWidth: true
                label: qsTrId("controllerSettingsFieldNewPassword")
                password: true
                onAccepted: page.settings.submit(text)
                Component.onCompleted: editor.forceActiveFocus()
            }
            FilledButton {
                objectName: "passwordSaveButton"
                Layout.fillWidth: true
                text: qsTrId("controllerSettingsSave")
                busy: page.settings.saving
                enabled: !page.settings.saving
                onClicked: page.settings.submit(passwordField.text)
            }
            Item { Layout.fillHeight: true }
        }
    }
}
