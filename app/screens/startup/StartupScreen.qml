import QtQuick
import Zevurar
import Zevurar.Startup

// "/startup": the launch body while the start-up sequence runs; it replaces itself.
LocalClientLaunchBody {
    id: screen

    readonly property StartupScreenController controller: StartupScreenController {}

    objectName: "startup_screen"
    statusText: controller.statusText !== "" ? controller.statusText : L10n.local_startup_preparing
}
