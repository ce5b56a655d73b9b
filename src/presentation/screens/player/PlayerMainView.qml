import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// The main view of the player: one scrolling list under a pinned top bar, holding the cover with
// its volume rail, what plays, the player bar (pinned under the top bar once it gets there), and
// the playlist's tracks. The drawer holds the playlists, appearance, language and logging out.
Item {
    id: view

    required property PlayerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property int topBarHeight: 56
    readonly property int barExtent: 126
    // What the information sheet shows while it is open.
    property var shownTrackInfo: ({})
    // Where the player bar sits while the list has not carried it up to the top bar.
    readonly property real barNaturalY: list.headerItem ? list.headerItem.y + list.headerItem.barSlotY - list.contentY : 0

    objectName: "playerMainView"

    function scrollToTop() {
        scrollAnimation.to = list.originY
        scrollAnimation.restart()
    }

    function showTrackInfo(row) {
        shownTrackInfo = screenState.trackInfo(row)
        Sheets.showControllerBottomSheet(view, trackInfoSheet, 0.35, 0.8, 0.2)
    }

    ListView {
        id: list
        objectName: "playerList"
        anchors.fill: parent
        // A drag on the volume rail must never scroll the page.
        interactive: !view.screenState.volumeHold
        boundsBehavior: Flickable.StopAtBounds
        model: view.screenState.tracks
        ScrollBar.vertical: ListScrollBar {
            Accessible.name: qsTrId("playlistSectionTitle")
        }
        FocusInView {
            flickable: list
            topInset: view.topBarHeight + view.barExtent
        }

        header: Column {
            readonly property real barSlotY: barSlot.y
            width: list.width

            Item {
                width: 1
                height: view.topBarHeight + 16
            }
            PlayerCoverWithVolumeRail {
                width: parent.width
                screenState: view.screenState
            }
            Label {
                objectName: "nowPlaying"
                width: parent.width
                topPadding: 20
                bottomPadding: 8
                leftPadding: 20
                rightPadding: 20
                text: view.screenState.nowPlayingText
                textFormat: Text.PlainText
                color: view.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(24)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Item {
                id: barSlot
                objectName: "playerBarSlot"
                width: parent.width
                height: view.barExtent
            }
            Label {
                width: parent.width
                leftPadding: 20
                rightPadding: 20
                topPadding: 16
                bottomPadding: 8
                text: qsTrId("playlistSectionTitle")
                textFormat: Text.PlainText
                color: view.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                font.weight: Font.DemiBold
            }
        }

        delegate: PlayerTrackRow {
            width: ListView.view.width
            showDivider: index > 0
            onActivated: view.screenState.playTrack(index)
            onInfoRequested: view.showTrackInfo(index)
        }

        footer: Column {
            width: list.width
            Label {
                objectName: "noTracks"
                visible: list.count === 0
                width: parent.width
                padding: 20
                text: qsTrId("nowPlayingDash")
                textFormat: Text.PlainText
                color: view.colors.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
            }
            // The window's bottom inset; a desktop window has none.
            Item {
                width: 1
                height: 16
            }
        }

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 280
            easing.type: Easing.OutCubic
        }
    }

    // The player bar, pinned under the top bar once the list has carried it there.
    Rectangle {
        id: pinnedBar
        objectName: "pinnedPlayerBar"
        width: parent.width
        height: view.barExtent
        y: Math.max(view.topBarHeight, view.barNaturalY)
        color: view.colors.chromeScrim

        StickyPlayerBar {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 4
            bar: view.screenState.bar
        }
    }

    // The top bar, pinned at the top.
    Rectangle {
        id: topBar
        objectName: "playerTopBar"
        width: parent.width
        height: view.topBarHeight
        color: view.colors.chromeScrim

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "menuButton"
                iconSource: "image://assets/icons/menu.svg"
                tooltip: qsTrId("playlistSectionTitle")
                onClicked: drawer.open()
            }
            Label {
                objectName: "playerBarTitle"
                Layout.fillWidth: true
                text: view.screenState.barTitle
                textFormat: Text.PlainText
                color: view.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(22)
                elide: Text.ElideRight
                maximumLineCount: 1
                TapHandler {
                    onTapped: view.scrollToTop()
                }
            }
            // Quiet on purpose: the music goes on, nobody needs to act.
            Label {
                objectName: "offlineMark"
                visible: view.screenState.offline
                text: qsTrId("playerOfflineMark")
                textFormat: Text.PlainText
                color: view.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(13)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // While the coordinator works, every pointer event on the body is absorbed.
    Rectangle {
        objectName: "busyOverlay"
        anchors.fill: parent
        visible: view.screenState.busy
        color: Qt.alpha(view.colors.scrim.valid ? view.colors.scrim : "black", 0.16)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
        BusyIndicator {
            anchors.centerIn: parent
            Material.accent: view.colors.tertiary.valid ? view.colors.tertiary : view.colors.secondary
        }
    }

    PlayerDrawer {
        id: drawer
        screenState: view.screenState
        onLanguageRequested: languageSheet.open()
    }

    LanguageSheet {
        id: languageSheet
        languages: view.screenState.languages
    }

    Component {
        id: trackInfoSheet
        TrackInfoSheet {
            info: view.shownTrackInfo
            onLicenseRequested: address => view.screenState.openLicense(address)
        }
    }
}
