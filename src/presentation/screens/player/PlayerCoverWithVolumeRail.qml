import QtQuick
import Orvanta

// The cover of the current track, centred, with the volume rail 18 px to its right.
Item {
    id: frame

    required property PlayerScreenState screenState
    readonly property real side: screenState.coverSide(width)

    objectName: "coverWithRail"
    implicitHeight: side

    PlayerCoverArt {
        x: frame.width / 2 - frame.side / 2
        width: frame.side
        height: frame.side
        source: frame.screenState.coverSource
    }

    PlayerVolumeVerticalRail {
        x: frame.width / 2 + frame.side / 2 + 18
        width: 44
        height: frame.side
        rail: frame.screenState.volumeRail
    }
}
