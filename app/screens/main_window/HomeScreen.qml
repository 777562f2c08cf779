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
    // Made only while shown: each new tool check requirement starts a new check.
    Loader {
        anchors.fill: parent
        active: screen.controller.gate === MainScaffoldController.ToolCheck
        onActiveChanged: if (active) setSource("ToolCheckView.qml", { scaffold: screen.controller })
        Component.onCompleted: if (active) setSource("ToolCheckView.qml", { scaffold: screen.controller })
    }
    Loader {
        anchors.fill: parent
        active: screen.controller.gate === MainScaffoldController.Layout
        onActiveChanged: if (active) setSource("MainLayout.qml", { controller: screen.controller })
        Component.onCompleted: if (active) setSource("MainLayout.qml", { controller: screen.controller })
    }
}
