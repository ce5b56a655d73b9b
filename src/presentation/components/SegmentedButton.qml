import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Orvanta

// A row of segments of which exactly one is selected (no check mark on it).
// `segments`: a list of { icon, text }.
Rectangle {
    id: group

    property var segments: []
    property int currentIndex: 0
    signal activated(int index)

    readonly property themeColors colors: OrvantaApp.theme.colors

    implicitHeight: 40
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: enabled ? colors.outline : Qt.alpha(colors.onSurface, 0.12)
    clip: true

    RowLayout {
        anchors.fill: parent
        anchors.margins: group.border.width
        spacing: 0

        Repeater {
            model: group.segments

            AbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: index === group.currentIndex
                readonly property color contentColor: !group.enabled ? Qt.alpha(group.colors.onSurface, 0.38)
                                                      : selected ? group.colors.onSecondaryContainer
                                                      : group.colors.onSurface

                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                checkable: false
                focusPolicy: Qt.StrongFocus
                text: modelData.text
                Accessible.name: modelData.text
                Accessible.onPressAction: group.activated(index)
                Accessible.onToggleAction: group.activated(index)
                onClicked: group.activated(index)
                // Checked while selected. Qt Quick 6.4 sets a button's check state as it completes,
                // over what it declares, and keeps its own role (a button).
                Component.onCompleted: {
                    Accessible.checkable = true
                    Accessible.checked = Qt.binding(() => selected)
                }

                background: Rectangle {
                    // Rounded only on the outer ends; the group's outline draws the border.
                    radius: group.radius - group.border.width
                    color: segment.selected ? group.colors.secondaryContainer : "transparent"
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: group.colors.onSurface
                        opacity: segment.pressed ? 0.12 : segment.hovered || segment.visualFocus ? 0.08 : 0
                    }
                    Rectangle {
                        // Square off the inner side of each end segment.
                        width: parent.radius
                        height: parent.height
                        x: (segment.index === 0) !== segment.mirrored ? parent.width - width : 0
                        color: parent.color
                    }
                    Rectangle {
                        visible: segment.index > 0
                        x: segment.mirrored ? parent.width - width : 0
                        width: 1
                        height: parent.height
                        color: group.border.color
                    }
                }

                contentItem: Item {
                    implicitWidth: row.implicitWidth
                    implicitHeight: row.implicitHeight
                    RowLayout {
                        id: row
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 24)
                        spacing: 8
                        IconImage {
                            sourceSize: Qt.size(18, 18)
                            source: segment.modelData.icon
                            color: segment.contentColor
                        }
                        Label {
                            Layout.fillWidth: true
                            text: segment.text
                            textFormat: Text.PlainText
                            color: segment.contentColor
                            font.pixelSize: OrvantaApp.theme.fontSize(14)
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
