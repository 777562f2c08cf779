pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// Draws the dialogs that flows present (the Dialogs presenter), newest on top, each over a
// barrier that takes every click and the mouse's hover; a click on the barrier of a
// dismissible dialog closes it, a click on the card itself never reaches the barrier. The top
// dialog holds the keyboard: focus moves into it, Tab stays inside it, no key reaches what is
// behind it, and Escape closes it where the card allows.
Item {
    id: dialogLayer

    objectName: "dialog_layer"
    visible: Dialogs.openCount > 0

    Repeater {
        id: dialogs
        model: Dialogs.model
        delegate: Item {
            id: entry

            required property int index
            required property int dialogId
            required property url source
            required property QtObject controller
            required property bool dismissible
            // Under another dialog: still drawn, but off the accessibility tree (the guard).
            readonly property bool accessibleCovered: index < dialogs.count - 1

            anchors.fill: parent

            Rectangle {
                objectName: "dialog_barrier"
                anchors.fill: parent
                color: AppColors.current.shadow
                opacity: 0.4

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onClicked: if (entry.dismissible) Dialogs.dismiss(entry.dialogId)
                    onWheel: (wheel) => { wheel.accepted = true }
                }
                // Hover stops here too (a mouse area lets it through): controls behind the
                // dialog drop their hover look and their tooltips.
                HoverHandler {
                    blocking: true
                }
            }
            // Under the card: a click on its text or padding stays with the card.
            MouseArea {
                objectName: "dialog_card_click_guard"
                x: view.x
                y: view.y
                width: view.width
                height: view.height
                acceptedButtons: Qt.AllButtons
                onWheel: (wheel) => { wheel.accepted = true }
            }
            Loader {
                id: view
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                height: Math.min(parent.height - 48, implicitHeight)
                focus: true
                Component.onCompleted: setSource(entry.source, { dialogId: entry.dialogId, controller: entry.controller })
            }
            DialogFocusFence {
                dialog: view.item as Item
                active: entry.index === dialogs.count - 1
                onEscapePressed: {
                    const card = view.item as ZDialogCard
                    if (card && card.escapeDismisses)
                        card.dismiss()
                }
            }
        }
    }
}
