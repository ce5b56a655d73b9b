import QtQuick
import Orvanta

// Keeps `content` open in the shared sheet exactly while `active` holds (a state object says
// when), and reports the user closing the sheet with `dismissed`. The sheet closes with it.
QtObject {
    id: binding

    required property Item host
    property bool active: false
    property Component content
    property real initialSize: 0.5
    property real maximumSize: 0.9
    property real minimumSize: 0.3
    property var sheet: null

    signal dismissed()

    onActiveChanged: sync()
    Component.onCompleted: sync()
    Component.onDestruction: closeSheet()

    function sync() {
        if (active && !sheet) {
            sheet = Sheets.showControllerBottomSheet(host, content, initialSize, maximumSize, minimumSize)
            sheet.closed.connect(sheetClosed)
        } else if (!active) {
            closeSheet()
        }
    }

    // The sheet closed by the user's hand (Escape, outside, dragged down).
    function sheetClosed() {
        if (sheet) {
            sheet.closed.disconnect(sheetClosed)
            sheet = null
            if (active)
                dismissed()
        }
    }

    function closeSheet() {
        if (sheet) {
            const open = sheet
            sheet = null
            open.closed.disconnect(sheetClosed)
            open.close()
        }
    }
}
