import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

// The window: the loading frame until the saved language and appearance are read, then the
// root screen, always inside the centred content column.
ApplicationWindow {
    id: window

    readonly property AppTheme theme: OrvantaApp.theme
    readonly property themeColors colors: theme.colors

    // Shown by the start-up once the saved bounds are applied.
    visible: false
    title: OrvantaApp.prefsLoaded ? "Orvanta" : ""
    color: colors.windowBackground
    font.pixelSize: theme.fontSize(14)

    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.accent: colors.primary
    Material.primary: colors.primary
    Material.background: colors.pageBackground
    Material.foreground: colors.onSurface
    LayoutMirroring.enabled: OrvantaApp.rightToLeft
    LayoutMirroring.childrenInherit: true

    DesktopColumn {
        id: frame
        anchors.fill: parent

        Loader {
            anchors.fill: parent
            sourceComponent: OrvantaApp.prefsLoaded ? rootScreen : loadingFrame
        }

        SnackBarHost {
            anchors.fill: parent
        }
    }

    Component {
        id: loadingFrame
        Item {
            objectName: "loadingFrame"
            BusyIndicator {
                anchors.centerIn: parent
            }
        }
    }

    Component {
        id: rootScreen
        RootScreen {
            screenState: OrvantaApp.rootScreen
        }
    }
}
