pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// "/home": the main window. Until the session is restored it shows the launch body; a first run
// shows the tool check; then the sidebar, the page header and the selected section's pane.
Rectangle {
    id: screen

    readonly property MainScaffoldController controller: MainScaffoldController {}

    objectName: "home_screen"
    color: AppColors.background

    LocalClientLaunchBody {
        anchors.fill: parent
        visible: screen.controller.gate === MainScaffoldController.Launch
        statusText: L10n.local_startup_preparing
    }
    Loader {
        anchors.fill: parent
        active: screen.controller.gate === MainScaffoldController.ToolCheck
        sourceComponent: ToolCheckView {
            scaffold: screen.controller
        }
    }
    Loader {
        anchors.fill: parent
        active: screen.controller.gate === MainScaffoldController.Layout
        sourceComponent: MainLayout {
            controller: screen.controller
        }
    }
}
