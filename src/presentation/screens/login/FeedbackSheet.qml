import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The feedback form in a modal sheet, and the server's confirmation once it has been sent.
BottomSheetPopup {
    id: sheet

    required property FeedbackFormState form
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "feedbackSheet"
    height: Math.min(parent ? parent.height : 0, body.implicitHeight + body.anchors.topMargin + 24)

    background: Rectangle {
        color: sheet.colors.surfaceContainerLow
        radius: 28
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.topMargin: 24
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            anchors.bottomMargin: 24 + Qt.inputMethod.keyboardRectangle.height
            spacing: 0

            ColumnLayout {
                visible: !sheet.form.sent
                Layout.fillWidth: true
                spacing: 0

                Label {
                    text: qsTrId("feedbackTitle")
                    textFormat: Text.PlainText
                    font.pixelSize: OrvantaApp.theme.fontSize(22)
                    color: sheet.colors.onSurface
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                FormTextField {
                    id: nameField
                    objectName: "feedbackName"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    label: qsTrId("feedbackName")
                    errorText: sheet.form.nameErrorId ? qsTrId(sheet.form.nameErrorId) : ""
                    onTextEdited: text => sheet.form.name = text
                    onAccepted: emailField.editor.forceActiveFocus()
                    Component.onCompleted: editor.forceActiveFocus()
                }
                FormTextField {
                    id: emailField
                    objectName: "feedbackEmail"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    label: qsTrId("feedbackEmail")
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    errorText: sheet.form.emailErrorId ? qsTrId(sheet.form.emailErrorId) : ""
                    onTextEdited: text => sheet.form.email = text
                    onAccepted: messageField.editor.forceActiveFocus()
                }
                FormTextField {
                    id: messageField
                    objectName: "feedbackMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    label: qsTrId("feedbackMessage")
                    multiline: true
                    minimumLines: 4
                    maximumLines: 6
                    errorText: sheet.form.messageErrorId ? qsTrId(sheet.form.messageErrorId) : ""
                    onTextEdited: text => sheet.form.message = text
                }
                Label {
                    objectName: "feedbackError"
                    visible: sheet.form.hasError
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: sheet.form.error
                    textFormat: Text.PlainText
                    color: sheet.colors.error
                    wrapMode: Text.Wrap
                }
                FilledButton {
                    objectName: "feedbackSubmit"
                    Layout.fillWidth: true
                    Layout.topMargin: 18
                    iconSource: "image://assets/icons/send.svg"
                    mirrorIcon: true
                    text: qsTrId("feedbackSubmit")
                    busyText: qsTrId("feedbackSending")
                    busySize: 18
                    busy: sheet.form.sending
                    enabled: !sheet.form.sending
                    onClicked: sheet.form.submit()
                }
            }

            ColumnLayout {
                visible: sheet.form.sent
                Layout.fillWidth: true
                spacing: 0

                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    sourceSize: Qt.size(42, 42)
                    source: "image://assets/icons/mark_email_read.svg"
                    color: sheet.colors.primary
                }
                Label {
                    objectName: "feedbackConfirmation"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: sheet.form.successMessage
                    textFormat: Text.PlainText
                    font.pixelSize: OrvantaApp.theme.fontSize(16)
                    font.weight: Font.Medium
                    color: sheet.colors.onSurface
                    wrapMode: Text.Wrap
                }
                FilledButton {
                    objectName: "feedbackDone"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    text: qsTrId("feedbackDone")
                    onClicked: sheet.close()
                }
            }
        }
    }
}
