import QtQuick
import Zevurar

// An organization's logo in a rounded tile, or the placeholder (a business icon on primary
// soft) when it has none, may not be loaded from there, or fails to load.
Item {
    id: logo

    property real size: 40
    // Already checked by the controller: https, the backend's own http, or the app's resources.
    property string source: ""
    readonly property bool showsImage: source !== "" && image.status === Image.Ready

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Rectangle {
        objectName: "organization_logo_placeholder"
        visible: !logo.showsImage
        anchors.fill: parent
        radius: 0.22 * logo.size
        color: AppColors.primarySoft
        border.color: AppColors.border
        ZIcon {
            anchors.centerIn: parent
            text: Icons.business
            size: 0.52 * logo.size
            color: AppColors.primary
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: logo.showsImage
        radius: 0.22 * logo.size
        clip: true
        color: "transparent"
        Image {
            id: image
            objectName: "organization_logo_image"
            anchors.fill: parent
            source: logo.source
            sourceSize.width: logo.size * 2
            sourceSize.height: logo.size * 2
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: true
        }
    }
}
