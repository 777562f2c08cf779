pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Remote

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
            id: card
            width: grid.cardWidth
            onActionTriggered: grid.controller.runCardAction(card.slug)
            onOpenTriggered: grid.controller.openCodeServer(card.slug)
        }
    }
}
