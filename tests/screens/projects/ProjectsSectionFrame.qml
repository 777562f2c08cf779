import QtQuick
import Zevurar
import Zevurar.Projects

// The projects section as the main window's pane holds it, with the dialog layer and the
// message bar above it, and the root view's keeper of the focus.
Rectangle {
    id: frame

    required property ProjectsSectionController controller

    color: AppColors.background

    Flickable {
        id: scroller
        objectName: "projects_scroller"
        anchors.fill: parent
        contentHeight: section.implicitHeight + 48
        ProjectsSection {
            id: section
            x: 32
            y: 16
            width: frame.width - 64
            controller: frame.controller
            viewport: scroller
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
