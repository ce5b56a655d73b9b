import QtQuick
import QtQuick.Controls
import Orvanta

// The sheet every sheet of the app opens in: a surface with rounded top corners and a drag
// handle, whose height (a share of the window height) the user drags between its smallest and
// largest size. `content` is built inside with `sheet` set to this sheet.
BottomSheetPopup {
    id: sheet

    property alias initialSize: extent.initialSize
    property alias minimumSize: extent.minimumSize
    property alias maximumSize: extent.maximumSize
    readonly property alias extent: extent
    property Component content
    // Set for a sheet opened by Sheets.showControllerBottomSheet.
    property bool destroyOnClose: false
    readonly property Item contentItemLoaded: loader.item
    readonly property themeColors colors: OrvantaApp.theme.colors

    barrierColor: Qt.alpha(colors.scrim.valid ? colors.scrim : "black", 0.35)
    height: parent ? Math.round(parent.height * extent.size) : 0
    background: Item {}

    onClosed: if (destroyOnClose) destroy()

    SheetExtent {
        id: extent
    }

    contentItem: Rectangle {
        color: sheet.colors.surface
        // Rounded top corners, square bottom ones.
        radius: 20
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        DragHandler {
            id: drag
            target: null
            xAxis.enabled: false
            property real lastY: 0
            onActiveChanged: lastY = 0
            onTranslationChanged: {
                extent.dragBy(lastY - translation.y, sheet.parent.height)
                lastY = translation.y
            }
        }

        Rectangle {
            id: handle
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 6
            width: 54
            height: 5
            radius: height / 2
            color: Qt.alpha(sheet.colors.onSurfaceVariant, 0.35)
        }

        Loader {
            id: loader
            anchors.fill: parent
            anchors.topMargin: handle.y + handle.height + 14
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.bottomMargin: 16 + Qt.inputMethod.keyboardRectangle.height
            clip: true
            sourceComponent: sheet.content
            onLoaded: if (item.hasOwnProperty("sheet")) item.sheet = sheet
        }
    }
}
