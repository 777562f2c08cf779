import QtQuick
import Zevurar

// The dev setup section as the main window shows it, with its controller on that window.
DevSetupSection {
    id: pane

    required property MainScaffoldController scaffold

    controller: DevSetupController {
        scaffold: pane.scaffold
    }
}
