pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.MainWindow
import Zevurar.Projects

// The frame of the selected section: the projects section with its own controller; the
// sections whose views arrive later show their loading state.
Flickable {
    id: frame

    required property MainScaffoldController controller
    readonly property int section: controller.section

    objectName: "section_frame"
    contentHeight: content.implicitHeight + 64
    boundsBehavior: Flickable.StopAtBounds

    ProjectsSectionController {
        id: projects
        scaffold: frame.controller
    }

    Column {
        id: content
        x: 32
        y: 8
        width: frame.width - 64
        spacing: Theme.spacingL

        // Projects ----------------------------------------------------------------------------
        ProjectsSection {
            visible: frame.section === MainScaffoldController.Projects
            width: parent.width
            controller: projects
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_projects
            viewport: frame
        }

        // Dev setup -----------------------------------------------------------------------------
        // Made only while shown, with the window's state. Its cards are many: it is built in the
        // background, a little per frame, with the loading state shown until it is there.
        Loader {
            id: devSetup
            width: parent.width
            asynchronous: true
            active: frame.section === MainScaffoldController.DevSetup
            // Not half built: its items are in the window while they are made.
            visible: active && status === Loader.Ready
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_dev_setup
            // The view and its properties are named once; `active` makes and drops it.
            Component.onCompleted: setSource("../DevSetup/DevSetupPane.qml", { scaffold: frame.controller })
        }

        // Remote development ------------------------------------------------------------------
        Loader {
            objectName: "remote_development_pane"
            active: frame.section === MainScaffoldController.RemoteDevelopment
            visible: active
            width: parent.width
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_remote_development
            onActiveChanged: if (active) setSource("RemoteDevelopmentPane.qml", { scaffold: frame.controller })
            Component.onCompleted: if (active) setSource("RemoteDevelopmentPane.qml", { scaffold: frame.controller })
        }

        // The developer set-up while its view is made.
        ShimmerScope {
            id: shimmer
            objectName: "section_loading"
            visible: devSetup.active && devSetup.status !== Loader.Ready
            width: parent.width
            height: 3 * 84
            Column {
                width: parent.width
                spacing: Theme.spacingL
                Repeater {
                    model: 3
                    delegate: ShimmerBox {
                        scope: shimmer
                        width: content.width
                        height: 72
                        radius: Theme.radiusMPlus
                    }
                }
            }
        }
    }
}
