pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.MainWindow
import Zevurar.Projects

// The frame of the selected section, each section's view with the controller the window made
// for it; the sections whose views arrive later show their loading state.
Flickable {
    id: frame

    required property MainScaffoldController controller
    readonly property int section: controller.section

    objectName: "section_frame"
    contentHeight: content.implicitHeight + 64
    boundsBehavior: Flickable.StopAtBounds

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
            controller: frame.controller.projects
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_projects
            viewport: frame
        }

        // Dev setup -----------------------------------------------------------------------------
        // Made only while shown, with the controller the window makes for each visit. Its cards
        // are many: it is built in the background, a little per frame, with the loading state
        // shown until it is there.
        Loader {
            id: devSetup
            width: parent.width
            asynchronous: true
            active: frame.section === MainScaffoldController.DevSetup
            // Not half built: its items are in the window while they are made.
            visible: active && status === Loader.Ready
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_dev_setup
            // Each showing names the view with the controller of this visit; a source kept while
            // hidden would make the view again with the last visit's.
            function show() {
                if (active && status === Loader.Null)
                    setSource("../DevSetup/DevSetupSection.qml", { controller: frame.controller.devSetup })
            }
            onActiveChanged: if (active) show(); else source = ""
            Component.onCompleted: show()
        }

        // Remote development ------------------------------------------------------------------
        Loader {
            objectName: "remote_development_pane"
            active: frame.section === MainScaffoldController.RemoteDevelopment
            visible: active
            width: parent.width
            Accessible.role: Accessible.Pane
            Accessible.name: L10n.local_tab_remote_development
            function show() {
                if (active && status === Loader.Null)
                    setSource("../Remote/RemoteDevelopmentSection.qml", { controller: frame.controller.remoteDevelopment })
            }
            onActiveChanged: if (active) show(); else source = ""
            Component.onCompleted: show()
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
