import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// A text field with its label kept above the text once there is any, and an error line under it.
// With `multiline`, a text area of `minimumLines` growing up to `maximumLines`.
ColumnLayout {
    id: field

    property string label
    property string errorText
    readonly property string text: editor.text
    property bool password: false
    property int inputMethodHints: Qt.ImhNone
    property bool multiline: false
    property int minimumLines: 1
    property int maximumLines: 1
    // The item that takes the keyboard focus.
    readonly property Item editor: multiline && area.item ? area.item.editor : lineInput
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property bool raised: editor.text.length > 0 || editor.activeFocus

    signal accepted()
    signal textEdited(string text)

    spacing: 0

    Label {
        text: field.label
        textFormat: Text.PlainText
        visible: field.raised
        color: field.errorText ? field.colors.error
               : field.editor.activeFocus ? field.colors.primary
               : field.colors.onSurfaceVariant
        font.pixelSize: OrvantaApp.theme.fontSize(12)
        Layout.leftMargin: 0
    }

    TextField {
        id: lineInput
        visible: !field.multiline
        Layout.fillWidth: true
        placeholderText: field.raised ? "" : field.label
        echoMode: field.password ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.inputMethodHints | (field.password ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : 0)
        Accessible.name: field.label
        Material.accent: field.errorText ? field.colors.error : field.colors.primary
        onAccepted: field.accepted()
        onTextEdited: field.textEdited(text)
    }

    // Made only for a multiline field: most fields are one line.
    Loader {
        id: area
        active: field.multiline
        visible: active
        Layout.fillWidth: true
        sourceComponent: ScrollView {
            readonly property alias editor: areaInput
            implicitHeight: Math.min(Math.max(areaInput.implicitHeight,
                                              areaInput.lineHeight * field.minimumLines + areaInput.topPadding + areaInput.bottomPadding),
                                     areaInput.lineHeight * field.maximumLines + areaInput.topPadding + areaInput.bottomPadding)
            TextArea {
                id: areaInput
                readonly property real lineHeight: fontMetrics.lineSpacing
                placeholderText: field.raised ? "" : field.label
                wrapMode: TextEdit.Wrap
                Accessible.name: field.label
                Material.accent: field.errorText ? field.colors.error : field.colors.primary
                onTextChanged: field.textEdited(text)
                FontMetrics {
                    id: fontMetrics
                    font: areaInput.font
                }
            }
        }
    }

    Label {
        visible: field.errorText.length > 0
        text: field.errorText
        textFormat: Text.PlainText
        color: field.colors.error
        font.pixelSize: OrvantaApp.theme.fontSize(12)
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
