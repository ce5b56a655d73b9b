import QtQuick
import Orvanta

// Keeps `content` open in the shared sheet exactly while `active` holds (a state object says
// when), and reports the user closing the sheet with `dismissed`.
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

    function sync() {
        if (active && !sheet) {
            sheet = Sheets.showControllerBottomSheet(host, content, initialSize, maximumSize, minimumSize)
            sheet.closed.connect(() => {
                const byUser = sheet !== null
                sheet = null
                if (byUser && active)
                    dismissed()
            })
        } else if (!active && sheet) {
            const open = sheet
            sheet = null
            open.close()
        }
    }
}
