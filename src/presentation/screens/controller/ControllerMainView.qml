import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvanta

// The main view of the controller: under a pinned top bar (venue name, online indicator) one
// scrolling list with what the venue plays, the transport and volume controls, the playlist
// selector, the search field and the tracks. A playlist opened from the drawer takes the list's
// place. The drawer holds the playlists, a new playlist, appearance, language, settings and
// logging out.
Item {
    id: view

    required property ControllerScreenState screenState
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property int topBarHeight: 56

    objectName: "controllerMainView"

    function scrollToTop() {
        scrollAnimation.to = list.originY
        scrollAnimation.restart()
    }


    component SectionTitle: Label {
        textFormat: Text.PlainText
        width: ListView.view ? ListView.view.width : implicitWidth
        leftPadding: 20
        rightPadding: 20
        topPadding: 16
        bottomPadding: 8
        color: view.colors.onSurface
        font.pixelSize: OrvantaApp.theme.fontSize(16)
        font.weight: Font.Medium
    }

    // The top bar, pinned at the top over the list (the playlist page has its own). First here,
    // so that Tab starts at the menu button.
    Rectangle {
        objectName: "controllerTopBar"
        z: 1
        visible: view.screenState.browse === null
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
                tooltip: qsTrId("navigationMenuTooltip")
                onClicked: drawer.open()
            }
            Label {
                objectName: "locationName"
                Layout.fillWidth: true
                text: view.screenState.locationName
                textFormat: Text.PlainText
                color: view.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(22)
                elide: Text.ElideRight
                maximumLineCount: 1
                TapHandler {
                    onTapped: view.scrollToTop()
                }
            }
            // How fresh the venue's last report is.
            Rectangle {
                objectName: "onlineDot"
                visible: view.screenState.online === ControllerScreenState.Green
                         || view.screenState.online === ControllerScreenState.Yellow
                width: 10
                height: 10
                radius: 5
                color: view.screenState.online === ControllerScreenState.Green ? "#2ECC71" : "#F1C40F"
                Accessible.role: Accessible.StaticText
                Accessible.name: view.screenState.online === ControllerScreenState.Green ? qsTrId("controllerOnline")
                                                                                         : qsTrId("controllerOnlineDelayed")
            }
            Rectangle {
                objectName: "offlinePill"
                visible: view.screenState.online === ControllerScreenState.Stale
                implicitWidth: staleLabel.implicitWidth + 16
                implicitHeight: staleLabel.implicitHeight + 6
                radius: height / 2
                color: view.colors.errorContainer.valid ? view.colors.errorContainer : view.colors.error
                Accessible.role: Accessible.StaticText
                Accessible.name: view.screenState.staleText
                Accessible.description: qsTrId("controllerLastReportAge")
                Label {
                    id: staleLabel
                    anchors.centerIn: parent
                    text: view.screenState.staleText
                    textFormat: Text.PlainText
                    color: view.colors.onErrorContainer
                    font.pixelSize: OrvantaApp.theme.fontSize(11)
                    font.weight: Font.Bold
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "controllerList"
        anchors.fill: parent
        visible: view.screenState.browse === null
        boundsBehavior: Flickable.StopAtBounds
        model: view.screenState.tracks
        ScrollBar.vertical: ListScrollBar {
            Accessible.name: qsTrId("controllerTracksTitle")
        }
        FocusInView {
            flickable: list
            topInset: view.topBarHeight
        }

        header: ColumnLayout {
            width: list.width
            spacing: 0

            Item {
                Layout.preferredHeight: view.topBarHeight + 16
            }
            Label {
                objectName: "nowPlaying"
                Layout.fillWidth: true
                leftPadding: 20
                rightPadding: 20
                text: view.screenState.nowPlayingText
                textFormat: Text.PlainText
                color: view.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(16)
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                spacing: 20
                IconButton {
                    objectName: "previousButton"
                    look: "tonal"
                    implicitWidth: 44
                    implicitHeight: 44
                    iconSource: "image://assets/icons/skip_previous.svg"
                    tooltip: qsTrId("playerPreviousTooltip")
                    onClicked: view.screenState.previous()
                }
                IconButton {
                    objectName: "playPauseButton"
                    look: "filled"
                    implicitWidth: 64
                    implicitHeight: 64
                    iconSize: 40
                    iconSource: view.screenState.playing ? "image://assets/icons/pause.svg"
                                                         : "image://assets/icons/play_arrow.svg"
                    tooltip: view.screenState.playing ? qsTrId("actionPause") : qsTrId("actionPlay")
                    onClicked: view.screenState.playOrPause()
                }
                IconButton {
                    objectName: "nextButton"
                    look: "tonal"
                    implicitWidth: 44
                    implicitHeight: 44
                    iconSource: "image://assets/icons/skip_next.svg"
                    tooltip: qsTrId("playerNextTooltip")
                    onClicked: view.screenState.next()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                spacing: 0
                IconButton {
                    objectName: "volumeMinButton"
                    iconSource: "image://assets/icons/volume_off.svg"
                    tooltip: qsTrId("controllerVolumeMinTooltip")
                    onClicked: view.screenState.setMinimumVolume()
                }
                Slider {
                    id: volumeSlider
                    objectName: "volumeSlider"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    // Read as a range by the accessibility interfaces, which know no from and to.
                    readonly property real minimumValue: from
                    readonly property real maximumValue: to
                    Accessible.name: qsTrId("volumeSliderName")
                    Accessible.description: Math.round(value * 100) + "%"
                    onMoved: view.screenState.moveVolume(value)
                    onPressedChanged: if (!pressed) view.screenState.releaseVolume(value)
                    // A value set while nothing holds the slider, other than the state's (a screen
                    // reader sets it), is let go at once.
                    onValueChanged: if (!pressed && value !== view.screenState.shownVolume)
                                        view.screenState.releaseVolume(value)
                    // A held key repeats its release too: the slider stays pressed until the key is
                    // let go, and sends once.
                    Keys.onReleased: event => event.accepted = event.isAutoRepeat
                    // The state's volume, except while the user holds the handle or a key. A press
                    // starts from the volume shown: restoring would step from the last release.
                    Binding on value {
                        when: !volumeSlider.pressed
                        value: view.screenState.shownVolume
                        restoreMode: Binding.RestoreNone
                    }
                }
                IconButton {
                    objectName: "volumeMaxButton"
                    iconSource: "image://assets/icons/volume_up.svg"
                    tooltip: qsTrId("controllerVolumeMaxTooltip")
                    onClicked: view.screenState.setMaximumVolume()
                }
            }
            SectionTitle {
                Layout.fillWidth: true
                text: qsTrId("controllerPlaylistOnVenue")
            }
            ComboBox {
                id: selector
                objectName: "playlistSelector"
                // The box and its list are drawn through a layer with a shadow shader, which the
                // software renderer does not draw: there they are drawn plain. The style's text
                // inside shows the choice, which the box itself tells a screen reader.
                Material.background: OrvantaApp.softwareRendering ? "transparent" : undefined
                Component.onCompleted: {
                    if (OrvantaApp.softwareRendering)
                        popup.background.layer.enabled = false
                    contentItem.Accessible.ignored = true
                }
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                model: [qsTrId("playbackAutoTitle")].concat(view.screenState.playlists.map(entry => entry.name))
                // The style's entry, with a label that shows a playlist's name as it is.
                delegate: PlainMenuItem {
                    required property int index
                    required property string modelData
                    width: ListView.view.width
                    text: modelData
                    Material.foreground: selector.currentIndex === index ? ListView.view.contentItem.Material.accent
                                                                         : ListView.view.contentItem.Material.foreground
                    highlighted: selector.highlightedIndex === index
                    hoverEnabled: selector.hoverEnabled
                }
                currentIndex: view.screenState.selectorIndex
                Accessible.name: qsTrId("controllerPlaylistOnVenue")
                onActivated: index => {
                    view.screenState.choosePlaylist(index)
                    // Always what the state holds, whatever the click did to the index.
                    currentIndex = Qt.binding(() => view.screenState.selectorIndex)
                }
            }
            SectionTitle {
                Layout.fillWidth: true
                text: qsTrId("controllerTracksTitle")
            }
            TextField {
                id: search
                objectName: "trackSearch"
                visible: view.screenState.hasShownPlaylist
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: qsTrId("controllerTrackSearchHint")
                Accessible.name: qsTrId("controllerTrackSearchHint")
                text: view.screenState.searchText
                rightPadding: clearSearch.visible ? clearSearch.width + 8 : 12
                onTextEdited: view.screenState.searchText = text
                IconButton {
                    id: clearSearch
                    objectName: "clearSearchButton"
                    visible: search.text.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconSource: "image://assets/icons/close.svg"
                    tooltip: qsTrId("clearTextTooltip")
                    onClicked: view.screenState.searchText = ""
                }
            }
            Label {
                objectName: "selectPlaylistHint"
                visible: !view.screenState.hasShownPlaylist
                Layout.fillWidth: true
                padding: 20
                text: qsTrId("controllerSelectPlaylistHint")
                textFormat: Text.PlainText
                color: view.colors.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
            }
        }

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string title
            required property string subtitle
            required property bool ready
            required property bool favorite
            required property bool current
            required property bool playing

            objectName: "controllerTrackRow"
            width: ListView.view.width
            leftPadding: 20
            rightPadding: 12
            topPadding: 6
            bottomPadding: 6
            highlighted: current
            hoverEnabled: false
            Accessible.name: title
            Accessible.description: subtitle
            Accessible.selectable: true
            Accessible.selected: current

            background: Rectangle {
                color: row.current ? Qt.alpha(view.colors.primaryContainer.valid ? view.colors.primaryContainer
                                                                                  : view.colors.primary, 0.35)
                                   : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: view.colors.outlineVariant
                }
            }

            contentItem: RowLayout {
                spacing: 0
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        color: view.colors.onSurface
                        font.pixelSize: OrvantaApp.theme.fontSize(16)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: row.subtitle.length > 0
                        Layout.fillWidth: true
                        text: row.subtitle
                        textFormat: Text.PlainText
                        color: view.colors.onSurfaceVariant
                        font.pixelSize: OrvantaApp.theme.fontSize(14)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    objectName: "trackInfoButton"
                    visible: row.ready
                    implicitWidth: 36
                    implicitHeight: 36
                    iconSource: "image://assets/icons/info_outline.svg"
                    tooltip: qsTrId("controllerPlaylistTrackInfo")
                    Accessible.description: row.title
                    onClicked: view.screenState.openPreview(row.index)
                }
                FavoriteTrackStar {
                    isFavorite: row.favorite
                    description: row.title
                    tooltip: row.favorite ? qsTrId("controllerUnfavoriteTrackTooltip")
                                          : qsTrId("controllerFavoriteTrackTooltip")
                }
                IconButton {
                    objectName: "playOnVenueButton"
                    enabled: row.ready
                    implicitWidth: 36
                    implicitHeight: 36
                    iconSize: row.playing ? 26 : 24
                    iconSource: row.playing ? "image://assets/icons/equalizer.svg"
                                            : "image://assets/icons/play_arrow.svg"
                    tooltip: row.playing ? qsTrId("controllerPlayingTrackTooltip")
                                         : qsTrId("controllerPlayOnVenueTooltip")
                    Accessible.description: row.title
                    onClicked: view.screenState.playTrack(row.index)
                }
            }
        }

        footer: Item {
            width: 1
            height: 16
        }

        NumberAnimation {
            id: scrollAnimation
            target: list
            property: "contentY"
            duration: 280
            easing.type: Easing.OutCubic
        }
    }

    // A playlist from the drawer, until the user goes back. The keyboard goes to it, and back to
    // where it was once it closes.
    Loader {
        property Item returnFocus: null
        objectName: "controllerBrowse"
        anchors.fill: parent
        active: view.screenState.browse !== null
        sourceComponent: ControllerPlaylistBrowsePage {
            browse: view.screenState.browse
            onEditRequested: browse.openEdit()
            onAddMusicRequested: browse.openAddMusic()
        }
        onLoaded: {
            returnFocus = Window.activeFocusItem
            item.takeFocus()
        }
        // Once the list under it shows again.
        onActiveChanged: if (!active && returnFocus) Qt.callLater(returnFocus.forceActiveFocus)
    }

    ControllerDrawer {
        id: drawer
        screenState: view.screenState
        onLanguageRequested: languageSheet.open()
    }

    LanguageSheet {
        id: languageSheet
        languages: view.screenState.languages
    }

    // The sheets open while their state objects exist; closing one ends it (a preview's sound too).
    StateSheet {
        host: view
        active: view.screenState.preview !== null
        initialSize: 0.5
        maximumSize: 0.7
        minimumSize: 0.5
        content: TrackPreviewSheet {
            preview: view.screenState.preview
        }
        onDismissed: view.screenState.closePreview()
    }
    StateSheet {
        host: view
        active: view.screenState.newPlaylistForm !== null
        initialSize: 0.7
        maximumSize: 0.95
        minimumSize: 0.5
        content: PlaylistFormSheet {
            form: view.screenState.newPlaylistForm
        }
        onDismissed: view.screenState.closeNewPlaylist()
    }
    StateSheet {
        host: view
        active: view.screenState.browse !== null && view.screenState.browse.editForm !== null
        initialSize: 0.7
        maximumSize: 0.95
        minimumSize: 0.5
        content: PlaylistFormSheet {
            form: view.screenState.browse ? view.screenState.browse.editForm : null
        }
        onDismissed: if (view.screenState.browse) view.screenState.browse.closeEdit()
    }
    StateSheet {
        host: view
        active: view.screenState.browse !== null && view.screenState.browse.addMusic !== null
        initialSize: 0.8
        maximumSize: 0.96
        minimumSize: 0.45
        content: AddMusicSheet {
            addMusic: view.screenState.browse ? view.screenState.browse.addMusic : null
        }
        onDismissed: if (view.screenState.browse) view.screenState.browse.closeAddMusic()
    }
}
