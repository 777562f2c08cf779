import QtQuick
import Zevurar
import Zevurar.Settings

// The placeholder of one settings action row: icon, two text lines and the trailing icon.
ShimmerScope {
    id: skeleton

    implicitHeight: 16 + 30
    implicitWidth: 320

    Row {
        x: 2
        y: 8
        width: skeleton.width - 4
        spacing: Theme.spacingL

        ShimmerBox { scope: skeleton; width: 22; height: 22; anchors.verticalCenter: parent.verticalCenter }
        Column {
            width: parent.width - 22 - 20 - 24
            spacing: Theme.spacingS
            anchors.verticalCenter: parent.verticalCenter
            ShimmerBox { scope: skeleton; width: 108; height: 13 }
            ShimmerBox { scope: skeleton; width: 72; height: 11 }
        }
        ShimmerBox { scope: skeleton; width: 20; height: 20; anchors.verticalCenter: parent.verticalCenter }
    }
}
