import QtQuick
import Zevurar

// Draws the dialogs that flows present (the Dialogs presenter), newest on top, each over a
// barrier that takes every click; a click on the barrier of a dismissible dialog closes it.
Item {
    id: dialogLayer

    objectName: "dialog_layer"
    visible: Dialogs.openCount > 0

    Repeater {
        model: Dialogs.model
        delegate: Item {
            id: entry

            required property int dialogId
            required property url source
            required property QtObject controller
            required property bool dismissible

            anchors.fill: parent

            Rectangle {
                objectName: "dialog_barrier"
                anchors.fill: parent
                color: "#000000"
                opacity: 0.4

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onClicked: if (entry.dismissible) Dialogs.dismiss(entry.dialogId)
                    onWheel: (wheel) => { wheel.accepted = true }
                }
            }
            Loader {
                id: view
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, implicitWidth)
                height: Math.min(parent.height - 48, implicitHeight)
                focus: true
                Component.onCompleted: setSource(entry.source, { dialogId: entry.dialogId, controller: entry.controller })
            }
        }
    }
}
