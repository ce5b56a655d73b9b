import QtQuick
import QtQuick.Controls

// Moves the keyboard focus into `target` (a drawer, sheet or dialog) once it has opened, to its
// first control unless one inside took it already, and gives it back to where it was as it
// starts to close (the popup itself leaves it on the window, where nobody sees it), unless a
// control outside has taken it meanwhile.
Connections {
    property Item returnTo: null

    function holdsFocus(item) {
        for (let at = item; at; at = at.parent) {
            if (at === target.contentItem)
                return true
        }
        return false
    }

    function onAboutToShow() {
        returnTo = target.contentItem.Window.activeFocusItem
    }
    function onOpened() {
        if (holdsFocus(target.contentItem.Window.activeFocusItem))
            return
        const first = target.contentItem.nextItemInFocusChain(true)
        if (first && holdsFocus(first))
            first.forceActiveFocus()
    }
    function onAboutToHide() {
        const now = returnTo ? returnTo.Window.activeFocusItem : null
        if (returnTo && (!now || !now.activeFocusOnTab || holdsFocus(now)))
            returnTo.forceActiveFocus()
        returnTo = null
    }
}
