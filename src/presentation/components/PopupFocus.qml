import QtQuick
import QtQuick.Controls

// Moves the keyboard focus into `target` (a drawer, sheet or dialog) once it has opened, to its
// first control unless one inside took it already, and gives it back to where it was as it
// starts to close (the popup itself leaves it on the window, where nobody sees it), unless a
// control outside has taken it meanwhile.
Connections {
    property Item returnTo: null

    // Within the popup's own item, which holds its header and footer (a dialog's buttons) too.
    function holdsFocus(item) {
        for (let at = item; at; at = at.parent) {
            if (at === target.contentItem.parent)
                return true
        }
        return false
    }

    function onAboutToShow() {
        returnTo = target.contentItem.Window.activeFocusItem
    }
    function onOpened() {
        const now = target.contentItem.Window.activeFocusItem
        if (now !== target.contentItem.parent && holdsFocus(now))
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
