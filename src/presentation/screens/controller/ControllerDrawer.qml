import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// The side drawer of the controller: back to the main view, the venue's playlists (each opens
// in place of the main list) and a new one, the appearance, the language, the settings and
// logging out. Every entry closes the drawer first.
Drawer {
    id: drawer

    required property ControllerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors

    signal languageRequested()

    objectName: "controllerDrawer"
    width: Math.min(320, (parent ? parent.width : 320) * 0.85)
    height: parent ? parent.height : 0
    focus: true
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

        ActionDelegate {
            id: home
            objectName: "drawerHome"
            Layout.fillWidth: true
            Layout.topMargin: 8
            leftPadding: 20
            rightPadding: 16
            text: qsTrId("controllerDrawerPlayer")
            onClicked: {
                drawer.close()
                drawer.screenState.leaveBrowse()
            }
            contentItem: RowLayout {
                spacing: 16
                IconImage {
                    sourceSize: Qt.size(24, 24)
                    source: "image://assets/icons/equalizer.svg"
                    color: drawer.colors.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: home.text
                    textFormat: Text.PlainText
                    color: drawer.colors.onSurface
                    font.pixelSize: OrvantaApp.theme.fontSize(18)
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                BrandMark {
                    compact: true
                }
            }
        }

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 4
            text: qsTrId("controllerDrawerPlaylistsHeader")
            textFormat: Text.PlainText
            color: drawer.colors.outline
            font.pixelSize: OrvantaApp.theme.fontSize(12)
            font.weight: Font.Medium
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
            model: drawer.screenState.playlists
            delegate: DrawerRow {
                required property int index
                required property var modelData
                objectName: "drawerPlaylist"
                width: ListView.view.width
                leftPadding: 28
                text: modelData.name
                iconSource: "image://assets/icons/queue_music.svg"
                onClicked: {
                    drawer.close()
                    drawer.screenState.openBrowse(index)
                }
            }
            footer: DrawerRow {
                objectName: "drawerAddPlaylist"
                width: ListView.view.width
                leftPadding: 28
                enabled: !drawer.screenState.restrictManage
                text: qsTrId("controllerDrawerAddPlaylist")
                iconSource: "image://assets/icons/add.svg"
                onClicked: {
                    drawer.close()
                    drawer.screenState.openNewPlaylist()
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
            objectName: "drawerSettings"
            iconSource: "image://assets/icons/settings.svg"
            text: qsTrId("controllerDrawerSettings")
            onClicked: {
                drawer.close()
                drawer.screenState.openSettings()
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
