pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// Every project of the snapshot as a card: 3 columns from 1000 px, 2 from 640 px, else 1.
Flow {
    id: grid

    required property RemoteDevelopmentSectionController controller
    readonly property real cardWidth: controller.cardWidth(width)

    objectName: "remote_project_grid"
    spacing: Theme.spacingL

    Repeater {
        model: grid.controller.cards
        delegate: RemoteProjectCard {
            required property var modelData
            width: grid.cardWidth
            card: modelData
            onActionTriggered: grid.controller.runCardAction(modelData.slug)
            onOpenTriggered: grid.controller.openCodeServer(modelData.slug)
        }
    }
}
