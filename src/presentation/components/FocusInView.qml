import QtQuick

// Scrolls `flickable` so that the control with the keyboard focus, when it is in it, shows
// whole, below `topInset` (the bars pinned over its top): Tab moves on through rows a list
// has made but not shown.
Connections {
    property Flickable flickable
    property real topInset: 0

    target: flickable ? flickable.Window.window : null

    function onActiveFocusItemChanged() {
        const item = target.activeFocusItem
        let at = item
        while (at && at !== flickable.contentItem)
            at = at.parent
        if (!at || !flickable.visible)
            return
        const box = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        const lowest = flickable.originY
        const highest = Math.max(lowest, flickable.originY + flickable.contentHeight - flickable.height)
        if (box.y < flickable.contentY + topInset)
            flickable.contentY = Math.max(lowest, box.y - topInset)
        else if (box.y + box.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(highest, box.y + box.height - flickable.height)
    }
}
