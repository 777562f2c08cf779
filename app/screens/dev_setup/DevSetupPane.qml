import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.DevSetup

// The dev setup section as the main window shows it, with its controller on that window.
DevSetupSection {
    id: pane

    required property MainWindowScaffold scaffold

    controller: DevSetupController {
        scaffold: pane.scaffold
    }
}
