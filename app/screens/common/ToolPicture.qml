import QtQuick
import Zevurar
import Zevurar.Common

// A tool's picture when it has one, else its icon in the tint colour. Pictures are drawn as
// they are, untinted.
Item {
    id: picture

    property string source: ""
    property string iconName: ""
    property color tint: AppColors.textSecondary
    property real size: 32

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        visible: picture.source !== ""
        source: picture.source
        sourceSize.width: picture.size * 2
        sourceSize.height: picture.size * 2
        smooth: true
        asynchronous: true
    }
    ZIcon {
        anchors.centerIn: parent
        visible: picture.source === ""
        text: picture.iconName !== "" ? Icons[picture.iconName] : ""
        size: picture.size
        color: picture.tint
    }
}
