pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.DevSetup

// One category's tool cards, side by side and wrapping.
Flow {
    id: flow

    required property RowListModel tools
    required property DevSetupController controller
    property real cardWidth: 0

    spacing: Theme.spacingL

    Repeater {
        model: flow.tools
        delegate: SetupToolCard {
            width: flow.cardWidth
            onInstall: (executable) => flow.controller.install(executable)
            onSettings: (executable) => flow.controller.showSettings(executable)
        }
    }
}
