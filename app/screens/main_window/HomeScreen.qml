import QtQuick
import Zevurar
import Zevurar.MainWindow

// "/home": the main window. Until the session is restored it shows the launch body; a first run
// shows the tool check; then the sidebar, the page header and the selected section's pane.
// The check and the layout are built in the background, a few milliseconds per frame: built in
// one go, either froze the window for longer than a frame. Until the next view is built, what was
// shown before stays (the launch body, the layout under a re-check, the finished check).
Rectangle {
    id: screen

    readonly property MainScaffoldController controller: MainScaffoldController {}
    readonly property int gate: controller.gate
    // The check's view, kept (finished) after the check until the layout is built.
    property bool checkActive: false

    function placeCheck() {
        checkActive = gate === MainScaffoldController.ToolCheck
                || (checkActive && gate === MainScaffoldController.Layout && layout.status !== Loader.Ready)
    }

    objectName: "home_screen"
    color: AppColors.background
    onGateChanged: placeCheck()
    Component.onCompleted: placeCheck()

    LocalClientLaunchBody {
        anchors.fill: parent
        visible: !check.visible && !layout.visible
        statusText: L10n.local_startup_preparing
    }
    // Made only while shown: each new tool check requirement starts a new check.
    Loader {
        id: check

        anchors.fill: parent
        asynchronous: true
        active: screen.checkActive
        visible: status === Loader.Ready && !layout.visible
        // The window makes the check's controller when the view first shows; a source kept while
        // hidden would make the view before the check is asked for.
        function show() {
            if (active && status === Loader.Null)
                setSource("ToolCheckView.qml", { controller: screen.controller.toolCheck })
        }
        onActiveChanged: if (active) show(); else source = ""
        Component.onCompleted: show()
    }
    // Made the first time it shows and kept, hidden, while a later tool check covers it: made
    // anew at the end of every check, the whole window would be built in one go, a frozen
    // frame; kept, its lists take the check's results row by row.
    Loader {
        id: layout

        property bool made: false
        readonly property bool shown: screen.gate === MainScaffoldController.Layout

        anchors.fill: parent
        asynchronous: true
        active: made || shown
        // Under a re-check the layout stays until the check's view is built.
        visible: status === Loader.Ready
                 && (shown || (screen.gate === MainScaffoldController.ToolCheck && check.status !== Loader.Ready))
        onShownChanged: if (!shown) made = true
        onStatusChanged: screen.placeCheck()
        // The keyboard focus goes into the layout whenever it shows, the first time as well as
        // after a re-check.
        onVisibleChanged: if (visible && item) (item as Item).forceActiveFocus()
        Component.onCompleted: setSource("MainLayout.qml", { controller: screen.controller })
    }
}
