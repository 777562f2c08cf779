import QtQuick
import Zevurar

// A project's square icon: its picture with rounded corners, or, without one or when it cannot
// be loaded, the project's initials on a soft tile. `iconUrl` is what the media gate let through.
Item {
    id: tile

    property string iconUrl: ""
    property string initials: ""
    property real size: 46

    readonly property bool showsPicture: picture.status === Image.Ready

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "project_icon_placeholder"
        anchors.fill: parent
        visible: !tile.showsPicture
        radius: 0.22 * tile.size
        color: AppColors.primarySoft
        border.width: 1
        border.color: Qt.rgba(AppColors.primary.r, AppColors.primary.g, AppColors.primary.b, 0.18)

        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: tile.initials !== ""
            text: tile.initials
            color: AppColors.primary
            font.family: Theme.textFont
            font.pixelSize: 0.34 * tile.size
            font.weight: Font.Black
        }
        ZIcon {
            anchors.centerIn: parent
            visible: tile.initials === ""
            text: Icons.folder
            size: 0.5 * tile.size
            color: AppColors.primary
        }
    }

    // The picture is cut to the tile's rounded corners by drawing it into a rounded mask-free
    // clip: a rounded rectangle with the picture as its texture.
    Rectangle {
        anchors.fill: parent
        visible: tile.showsPicture
        radius: 0.22 * tile.size
        clip: true
        color: "transparent"

        Image {
            id: picture
            anchors.fill: parent
            source: tile.iconUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            smooth: true
            sourceSize.width: tile.size * 2
            sourceSize.height: tile.size * 2
        }
    }
}
