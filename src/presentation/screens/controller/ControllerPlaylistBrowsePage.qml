import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// One playlist of the venue in place of the controller's main list: a header with its cover and
// settings, then its tracks, each with a drag handle (or Alt+Up / Alt+Down), an enable box,
// details, a favourite star and play-once. Read-only under the venue's restrict_manage.
Item {
    id: page

    required property PlaylistBrowseState browse
    readonly property themeColors colors: OrvantaApp.theme.colors
    readonly property int topBarHeight: 56

    // Asked by the state: the view opens the sheets.
    signal editRequested()
    signal addMusicRequested()

    objectName: "playlistBrowsePage"

    // The keyboard starts at Back.
    function takeFocus() {
        backButton.forceActiveFocus()
    }

    BusyIndicator {
        objectName: "browseLoading"
        anchors.centerIn: parent
        visible: page.browse.loading
    }

    // The top bar: back, the name (or nothing while loading or failed), edit.
    Rectangle {
        id: topBar
        objectName: "browseTopBar"
        visible: !page.browse.loading
        width: parent.width
        height: page.topBarHeight
        z: 1
        color: page.colors.chromeScrim
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4
            IconButton {
                id: backButton
                objectName: "browseBackButton"
                iconSource: "image://assets/icons/arrow_back.svg"
                tooltip: qsTrId("actionBack")
                onClicked: page.browse.back()
            }
            Label {
                objectName: "browseTitle"
                Layout.fillWidth: true
                visible: !page.browse.hasError
                text: page.browse.name
                textFormat: Text.PlainText
                color: page.colors.onSurface
                font.pixelSize: OrvantaApp.theme.fontSize(22)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            IconButton {
                objectName: "editPlaylistButton"
                visible: !page.browse.hasError
                enabled: !page.browse.readOnly
                iconSource: "image://assets/icons/edit.svg"
                tooltip: qsTrId("controllerPlaylistEdit")
                onClicked: page.editRequested()
            }
        }
    }

    Label {
        objectName: "browseError"
        visible: page.browse.hasError
        anchors.fill: parent
        anchors.topMargin: page.topBarHeight
        padding: 24
        text: page.browse.error
        textFormat: Text.PlainText
        color: page.colors.onSurface
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    ListView {
        id: list
        objectName: "browseList"
        anchors.fill: parent
        anchors.topMargin: page.topBarHeight
        visible: !page.browse.loading && !page.browse.hasError
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: page.browse.tracks
        ScrollBar.vertical: ListScrollBar {
            Accessible.name: qsTrId("controllerTracksTitle")
        }
        FocusInView {
            flickable: list
        }
        // Until the user scrolls, a loaded list shows its header from the top, whatever height
        // the header settles at (the cover and the description arrive with the playlist).
        property bool atHeader: true
        onVisibleChanged: if (visible) atHeader = true
        onMovementStarted: atHeader = false
        onOriginYChanged: if (atHeader) contentY = originY

        // The row being dragged and where it would land; the pointer in the list, and where in
        // the content the press and the dragged row's centre were.
        property int dragFrom: -1
        property int dropAt: -1
        property real pointerY: 0
        property real pressContentY: 0
        property real dragCentre: 0
        // How far the dragged row has gone: the pointer's move and the scroll under it.
        readonly property real dragOffset: contentY + pointerY - pressContentY
        // The dragged row holds the drag and is drawn where the pointer is: its place in the list
        // stays laid out and shown however far the list scrolls from it.
        displayMarginBeginning: dragFrom < 0 ? 0 : Math.max(0, dragOffset)
        displayMarginEnd: dragFrom < 0 ? 0 : Math.max(0, -dragOffset)

        function beginDrag(index, centre, scenePress) {
            pointerY = mapFromItem(null, scenePress).y
            pressContentY = contentY + pointerY
            dragCentre = centre
            dragFrom = index
            dropAt = index
            atHeader = false
            interactive = false
        }

        function dragTo(scenePoint) {
            pointerY = mapFromItem(null, scenePoint).y
            updateDropAt()
        }

        function updateDropAt() {
            const at = indexAt(10, dragCentre + dragOffset)
            if (at >= 0) dropAt = at
        }

        function endDrag() {
            const from = dragFrom
            const to = dropAt
            dragFrom = -1
            dropAt = -1
            interactive = true
            // The list reports a move down as the index before the row is taken out.
            if (from >= 0 && to >= 0 && to !== from)
                page.browse.moveTrack(from, to > from ? to + 1 : to)
        }

        // A row dragged near the top or bottom edge scrolls the list, so that it can go past the
        // rows in view: 50 px/s for each pixel the pointer is into the band along the edge.
        readonly property real edgeBand: 32
        readonly property real edgeDepth: {
            if (dragFrom < 0) return 0
            const depth = pointerY < edgeBand ? pointerY - edgeBand
                        : pointerY > height - edgeBand ? pointerY - (height - edgeBand) : 0
            return Math.max(-edgeBand, Math.min(edgeBand, depth))
        }
        Timer {
            interval: 20
            repeat: true
            running: list.edgeDepth !== 0
            onTriggered: {
                const end = list.originY + list.contentHeight - list.height
                list.contentY = Math.max(list.originY, Math.min(end, list.contentY + list.edgeDepth))
                list.updateDropAt()
            }
        }

        header: ColumnLayout {
            width: list.width
            spacing: 12

            Item { Layout.preferredHeight: 4 }
            Rectangle {
                objectName: "browseCover"
                visible: page.browse.coverUrl.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: Math.round((list.width - 32) * 9 / 16)
                radius: 12
                clip: true
                color: page.colors.surfaceContainerHighest
                Image {
                    anchors.fill: parent
                    source: page.browse.coverUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    component MetaLine: Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: text.length > 0
                        color: page.colors.onSurface
                        font.pixelSize: OrvantaApp.theme.fontSize(14)
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                    MetaLine { objectName: "browseSortLine"; text: page.browse.sortLine }
                    MetaLine { objectName: "browseAutoplayLine"; text: page.browse.autoplayLine }
                    MetaLine { objectName: "browseScheduleLine"; text: page.browse.scheduleLine }
                }
                IconButton {
                    objectName: "addMusicButton"
                    look: "tonal"
                    enabled: !page.browse.readOnly
                    iconSource: "image://assets/icons/add.svg"
                    tooltip: qsTrId("controllerPlaylistAddMusic")
                    onClicked: page.addMusicRequested()
                }
            }
            Label {
                objectName: "browseDescription"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: page.browse.description
                textFormat: Text.PlainText
                color: page.colors.onSurfaceVariant
                font.pixelSize: OrvantaApp.theme.fontSize(12)
                wrapMode: Text.Wrap
            }
            Item { Layout.preferredHeight: 4 }
        }

        delegate: ItemDelegate {
            id: row

            required property int index
            required property string title
            required property string subtitle
            required property bool ready
            required property bool favorite
            required property bool disabled

            objectName: "browseTrackRow"
            width: ListView.view.width
            leftPadding: 4
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            hoverEnabled: false
            z: list.dragFrom === index ? 2 : 0
            Accessible.name: title
            Accessible.description: subtitle

            // A row follows the pointer while its handle is dragged.
            transform: Translate { y: list.dragFrom === row.index ? list.dragOffset : 0 }

            Keys.onPressed: event => {
                if (!page.browse.reorderable || !(event.modifiers & Qt.AltModifier)) return
                if (event.key === Qt.Key_Up && row.index > 0) {
                    page.browse.moveTrack(row.index, row.index - 1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Down && row.index < list.count - 1) {
                    page.browse.moveTrack(row.index, row.index + 2)
                    event.accepted = true
                }
            }

            background: Rectangle {
                color: list.dragFrom === row.index ? page.colors.surfaceContainerHigh : "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: page.colors.outlineVariant
                }
                // Where the dragged row would land.
                Rectangle {
                    visible: list.dragFrom >= 0 && list.dropAt === row.index && list.dragFrom !== row.index
                    width: parent.width
                    height: 2
                    y: list.dropAt > list.dragFrom ? parent.height - 2 : 0
                    color: page.colors.primary
                }
            }

            contentItem: RowLayout {
                spacing: 0
                Item {
                    objectName: "dragHandle"
                    visible: page.browse.reorderable
                    implicitWidth: 32
                    implicitHeight: 36
                    IconImage {
                        anchors.centerIn: parent
                        sourceSize: Qt.size(22, 22)
                        source: "image://assets/icons/drag_indicator.svg"
                        color: page.colors.outline
                    }
                    DragHandler {
                        id: handleDrag
                        target: null
                        xAxis.enabled: false
                        onActiveChanged: {
                            if (active)
                                list.beginDrag(row.index, row.y + row.height / 2, centroid.scenePressPosition)
                            else
                                list.endDrag()
                        }
                        onCentroidChanged: if (active) list.dragTo(centroid.scenePosition)
                    }
                }
                CheckBox {
                    objectName: "enabledBox"
                    checked: !row.disabled
                    enabled: !page.browse.readOnly
                    Accessible.name: row.title
                    // As by a click: the toolkit's own toggle for a screen reader tells nobody.
                    Accessible.onToggleAction: { toggle(); toggled() }
                    Accessible.onPressAction: { toggle(); toggled() }
                    onToggled: page.browse.toggleEnabled(row.index)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.title
                        textFormat: Text.PlainText
                        color: row.disabled ? page.colors.onSurfaceVariant : page.colors.onSurface
                        font.pixelSize: OrvantaApp.theme.fontSize(15)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: row.subtitle.length > 0
                        Layout.fillWidth: true
                        text: row.subtitle
                        textFormat: Text.PlainText
                        color: page.colors.onSurfaceVariant
                        font.pixelSize: OrvantaApp.theme.fontSize(13)
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                IconButton {
                    objectName: "browseTrackInfo"
                    implicitWidth: 36
                    implicitHeight: 36
                    iconSource: "image://assets/icons/info_outline.svg"
                    tooltip: qsTrId("controllerPlaylistTrackInfo")
                    Accessible.description: row.title
                    onClicked: page.browse.openPreview(row.index)
                }
                FavoriteTrackStar {
                    objectName: "browseFavorite"
                    isFavorite: row.favorite
                    description: row.title
                    action: page.browse.readOnly ? null : () => page.browse.toggleFavorite(row.index)
                    tooltip: row.favorite ? qsTrId("controllerUnfavoriteTrackTooltip")
                                          : qsTrId("controllerFavoriteTrackTooltip")
                }
                IconButton {
                    objectName: "browsePlayOnce"
                    enabled: row.ready
                    implicitWidth: 36
                    implicitHeight: 36
                    iconSource: "image://assets/icons/play_arrow.svg"
                    tooltip: qsTrId("controllerPlaylistPlayOnce")
                    Accessible.description: row.title
                    onClicked: page.browse.playOnce(row.index)
                }
            }
        }

        footer: Item {
            width: 1
            height: 16
        }
    }
}
