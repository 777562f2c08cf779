import QtQuick
import Zevurar
import Zevurar.DevSetup

// A small tile for a project: its first letter on the primary tint, or a folder for the entry
// of all projects (empty name).
Rectangle {
    id: tile

    property string name: ""
    property real size: 22

    width: size
    height: size
    radius: size / 4
    color: tile.name === "" ? AppColors.surfaceMuted : AppColors.primarySoft
    Accessible.ignored: true

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: tile.name !== ""
        text: tile.name.charAt(0).toUpperCase()
        color: AppColors.primary
        font.pixelSize: tile.size * 0.55
        font.weight: Font.Bold
    }
    ZIcon {
        anchors.centerIn: parent
        visible: tile.name === ""
        text: Icons.folder
        size: tile.size * 0.75
        color: AppColors.textSecondary
    }
}
