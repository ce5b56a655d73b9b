import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The nine languages, each by its own name; the one in use carries a check mark.
BottomSheetPopup {
    id: sheet

    // Each {"code", "name"}, in chooser order.
    required property var languages
    readonly property themeColors colors: OrvantaApp.theme.colors

    objectName: "languageSheet"
    height: Math.min(parent ? parent.height * 0.9 : 0, column.implicitHeight + 32)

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

    contentItem: Flickable {
        id: flick
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        FocusInView {
            flickable: flick
        }

        ColumnLayout {
            id: column
            width: parent.width
            y: 16
            spacing: 0

            Repeater {
                model: sheet.languages

                ActionDelegate {
                    id: entry
                    required property var modelData
                    current: modelData.code === OrvantaApp.locale
                    objectName: "languageEntry"
                    Layout.fillWidth: true
                    leftPadding: 24
                    rightPadding: 24
                    text: modelData.name
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: entry.text
                            textFormat: Text.PlainText
                            color: sheet.colors.onSurface
                            font.pixelSize: OrvantaApp.theme.fontSize(16)
                        }
                        IconImage {
                            visible: entry.current
                            sourceSize: Qt.size(24, 24)
                            source: "image://assets/icons/check.svg"
                            color: sheet.colors.primary
                        }
                    }
                    onClicked: {
                        OrvantaApp._setLocale(modelData.code)
                        sheet.close()
                    }
                }
            }
        }
    }
}
