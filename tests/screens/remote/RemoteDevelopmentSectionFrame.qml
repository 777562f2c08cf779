import QtQuick
import Zevurar
import Zevurar.Remote

// The remote development section as the main window's pane holds it, with the dialog layer
// and the message bar above it, and the root view's keeper of the focus.
Rectangle {
    id: frame

    required property RemoteDevelopmentSectionController controller

    color: AppColors.background

    Flickable {
        anchors.fill: parent
        contentHeight: section.implicitHeight + 48
        RemoteDevelopmentSection {
            id: section
            x: 32
            y: 16
            width: frame.width - 64
            controller: frame.controller
        }
    }
    ZDialogLayer {
        anchors.fill: parent
    }
    ZMessageBar {
        anchors.fill: parent
    }
    FocusKeeper {}
}
