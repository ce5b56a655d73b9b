pragma Singleton
import QtQuick

// Opening sheets from anywhere.
QtObject {
    // Opens `content` in the shared draggable sheet over the window of `host`. The sizes are
    // shares of the window height (each clamped to 0.2..0.98). The sheet is destroyed once it
    // has closed; its `closed` signal is the moment to carry on.
    function showControllerBottomSheet(host, content, initialSize, maximumSize, minimumSize) {
        const component = Qt.createComponent("ControllerBottomSheet.qml")
        const sheet = component.createObject(host.Window.contentItem, {
            content: content,
            initialSize: initialSize,
            maximumSize: maximumSize,
            minimumSize: minimumSize,
            destroyOnClose: true
        })
        sheet.open()
        return sheet
    }
}
