import QtQuick
import QtQuick.Controls

// A list's scroll bar as a screen reader reads it: its position as a value from 0 to what can be
// scrolled (a scroll bar has only a position and a size), and out of the tree while there is
// nothing to scroll. Name it after what it scrolls.
ScrollBar {
    readonly property real value: position
    readonly property real minimumValue: 0
    readonly property real maximumValue: 1 - size

    visible: size < 1 && policy !== ScrollBar.AlwaysOff
}
