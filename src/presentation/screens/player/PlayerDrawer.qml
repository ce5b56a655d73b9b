import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The side drawer of the player: the venue's playlists, the appearance, the language and logging
// out. Every entry closes the drawer first.
Drawer {
    id: drawer

    required property PlayerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal languageRequested()

    objectName: "playerDrawer"
    width: Math.min(320, (parent ? parent.width : 320) * 0.85)
    height: parent ? parent.height : 0
    focus: true
    interactive: !screenState.busy
    background: Rectangle { color: drawer.colors.surfaceContainerLow }
    Overlay.modal: Rectangle {
        color: Qt.alpha(drawer.colors.scrim.valid ? drawer.colors.scrim : "black", 0.32)
    }

    PopupFocus {
        target: drawer
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Label {
                Layout.fillWidth: true
                text: qsTrId("playlistSectionTitle")
                textFormat: Text.PlainText
                color: drawer.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            BrandMark {
                compact: true
            }
        }

        ListView {
            id: playlists
            objectName: "drawerPlaylists"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            FocusInView {
                flickable: playlists
            }
            model: drawer.screenState.drawerPlaylists
            delegate: DrawerRow {
                required property int index
                required property string title
                required property bool isAuto
                required property bool selected
                objectName: "drawerPlaylist"
                width: ListView.view.width
                current: selected
                text: title
                iconSource: isAuto ? "image://assets/icons/motion_photos_auto.svg" : "image://assets/icons/queue_music.svg"
                onClicked: {
                    drawer.close()
                    drawer.screenState.choosePlaylist(index)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: drawer.colors.outlineVariant
        }

        DrawerRow {
            objectName: "drawerAppearance"
            iconSource: OrvantaApp.themeMode === ThemeMode.Dark ? "image://assets/icons/dark_mode.svg"
                        : OrvantaApp.themeMode === ThemeMode.Light ? "image://assets/icons/light_mode.svg"
                        : "image://assets/icons/brightness_auto.svg"
            text: qsTrId("themeMenuTitle")
            subtitle: OrvantaApp.themeMode === ThemeMode.Dark ? qsTrId("themeOptionDark")
                      : OrvantaApp.themeMode === ThemeMode.Light ? qsTrId("themeOptionLight")
                      : qsTrId("themeOptionSystem")
            onClicked: {
                drawer.close()
                OrvantaApp._cycleThemeMode()
            }
        }
        StartWithComputerSwitch {}
        DrawerRow {
            objectName: "drawerLanguage"
            iconSource: "image://assets/icons/language.svg"
            text: qsTrId("languageMenu")
            onClicked: {
                drawer.close()
                drawer.languageRequested()
            }
        }
        DrawerRow {
            objectName: "drawerLogout"
            Layout.bottomMargin: 8
            iconSource: "image://assets/icons/logout.svg"
            text: qsTrId("actionLogout")
            enabled: !drawer.screenState.loggingOut
            onClicked: {
                drawer.close()
                drawer.screenState.logout()
            }
        }
    }
}
