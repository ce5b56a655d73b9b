import QtQuick
import QtQuick.Controls

// A row that does something when pressed: it takes the keyboard focus, acts on Enter and Space as
// on a click, and offers a screen reader the press action. `current` (the entry in use) is
// reported selected.
ItemDelegate {
    id: row

    property bool current: false

    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.selectable: true
    Accessible.selected: current
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
