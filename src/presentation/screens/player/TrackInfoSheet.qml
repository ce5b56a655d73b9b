import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvanta

// The content of the track information sheet: title, the rows that have a value, and the licence
// button when the track has a licence address.
Flickable {
    id: content

    // {"title", "rows": [{"label", "value"}], "licenseUrl"}
    property var info: ({})
    // Set by the sheet that holds this content.
    property var sheet
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal licenseRequested(string address)

    objectName: "trackInfoSheet"
    contentHeight: column.implicitHeight + 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        width: content.width
        spacing: 12

        Label {
            objectName: "trackInfoTitle"
            Layout.fillWidth: true
            text: content.info.title || ""
            textFormat: Text.PlainText
            color: content.colors.onSurface
            font.pixelSize: OrvantaApp.theme.fontSize(22)
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Repeater {
            model: content.info.rows || []

            RowLayout {
                required property var modelData
                objectName: "trackInfoRow"
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.preferredWidth: 110
                    Layout.alignment: Qt.AlignTop
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: content.colors.onSurfaceVariant
                    font.pixelSize: OrvantaApp.theme.fontSize(14)
                    font.weight: Font.Medium
                }
                Label {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: modelData.value
                    textFormat: Text.PlainText
                    color: content.colors.onSurface
                    font.pixelSize: OrvantaApp.theme.fontSize(14)
                    wrapMode: Text.Wrap
                }
            }
        }

        FilledButton {
            objectName: "licenseButton"
            visible: (content.info.licenseUrl || "").length > 0
            Layout.topMargin: 4
            iconSource: "image://assets/icons/open_in_new.svg"
            text: "Посмотреть лицензию"
            Accessible.name: qsTrId("trackInfoViewLicense")
            onClicked: content.licenseRequested(content.info.licenseUrl)
        }
    }
}
