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
        // The placeholder keeps the label, hidden once the label stands above: the control gives
        // it to a screen reader as its description, the one text Qt tells of a password field.
        placeholderText: field.label
        placeholderTextColor: field.raised ? "transparent" : Material.hintTextColor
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
            id: areaScroll
            readonly property alias editor: areaInput
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: ListScrollBar {
                parent: areaScroll
                x: areaScroll.mirrored ? 0 : areaScroll.width - width
                y: areaScroll.topPadding
                height: areaScroll.availableHeight
                Accessible.name: field.label
            }
            implicitHeight: Math.min(Math.max(areaInput.implicitHeight,
                                              areaInput.lineHeight * field.minimumLines + areaInput.topPadding + areaInput.bottomPadding),
                                     areaInput.lineHeight * field.maximumLines + areaInput.topPadding + areaInput.bottomPadding)
            TextArea {
                id: areaInput
                readonly property real lineHeight: fontMetrics.lineSpacing
                placeholderText: field.label
                placeholderTextColor: field.raised ? "transparent" : Material.hintTextColor
                wrapMode: TextEdit.Wrap
                Accessible.name: field.label
                // Tab goes on to the next control: a feedback message has no use for tab stops.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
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
