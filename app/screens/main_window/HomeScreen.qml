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
    // Made the first time it shows and kept, hidden, while a later tool check covers it: made
    // anew at the end of every check, the whole window would be built in one go, a frozen
    // frame; kept, its lists take the check's results row by row.
    Loader {
        id: layout

        property bool made: false
        readonly property bool shown: screen.controller.gate === MainScaffoldController.Layout

        anchors.fill: parent
        active: made || shown
        visible: shown
        onShownChanged: {
            if (!shown)
                made = true
            else if (item)
                (item as Item).forceActiveFocus()
        }
        onActiveChanged: if (active) setSource("MainLayout.qml", { controller: screen.controller })
        Component.onCompleted: if (active) setSource("MainLayout.qml", { controller: screen.controller })
    }
}
