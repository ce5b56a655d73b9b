import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// A boot that failed: the error, the server's answer when there was one, and logging out. There
// is no retry: the user signs in again.
Page {
    id: page

    required property PlayerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "playerBootError"
    background: Rectangle { color: page.colors.pageBackground }

    header: ToolBar {
        implicitHeight: 56
        leftPadding: 16
        background: Rectangle { color: page.colors.pageBackground }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTrId("playerErrorTitle")
            textFormat: Text.PlainText
            font.pixelSize: OrvantaApp.theme.fontSize(22)
            color: page.colors.onSurface
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ListScrollBar {
            parent: scroll
            x: scroll.mirrored ? 0 : scroll.width - width
            y: scroll.topPadding
            height: scroll.availableHeight
            Accessible.name: qsTrId("playerErrorTitle")
        }

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            Label {
                objectName: "bootErrorText"
                Layout.fillWidth: true
                Layout.margins: 24
                text: page.screenState.bootError
                textFormat: Text.PlainText
                color: page.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            Label {
                visible: answerBox.visible
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: "Ответ сервера:"
                textFormat: Text.PlainText
                color: page.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(12)
                font.weight: Font.Medium
            }

            Rectangle {
                id: answerBox
                visible: page.screenState.serverAnswer.trim().length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.topMargin: 8
                implicitHeight: answer.implicitHeight + 24
                radius: 12
                color: page.colors.surfaceContainerHighest

                TextEdit {
                    id: answer
                    objectName: "serverAnswer"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: page.screenState.serverAnswer
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: OrvantaApp.theme.fontSize(12)
                    color: page.colors.onSurface
                    selectionColor: page.colors.primary
                    selectedTextColor: page.colors.onPrimary
                }
            }

            FilledButton {
                objectName: "logoutButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                iconSource: "image://assets/icons/logout.svg"
                mirrorIcon: true
                text: qsTrId("actionLogout")
                busy: page.screenState.loggingOut
                enabled: !page.screenState.loggingOut
                onClicked: page.screenState.logout()
            }
        }
    }
}
