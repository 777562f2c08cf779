pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The card of a modal dialog: surface colour, radius 8 with a border and a soft shadow, at most
// `maxWidth` wide, its content in a column. The dialog layer places it and hands it its id;
// dismiss() and answer() close it through the presenter.
FocusScope {
    id: card

    required property int dialogId
    property real maxWidth: 480
    property string title: ""
    // What the dialog asks, for screen readers: they read it with the title when it opens.
    property string description: ""
    // Escape (wherever the focus is, the dialog layer sees to that) closes the dialog like its
    // close button; a running operation's dialog turns it off.
    property bool escapeDismisses: true
    default property alias content: column.data

    function dismiss() { Dialogs.dismiss(card.dialogId) }
    function answer(value: var) { Dialogs.close(card.dialogId, value) }

    implicitWidth: maxWidth
    implicitHeight: column.implicitHeight + 48
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Accessible.description: description

    // The card's own parts; what a dialog declares goes into the column.
    data: [shadow, background, column]

    // The shadow: three widening, fading outlines under the card (no blur effects in Qt 6.4).
    Repeater {
        id: shadow
        model: 3
        delegate: Rectangle {
            required property int index
            x: -(index + 1) * 2
            y: -(index + 1) * 2 + 4
            width: card.width + (index + 1) * 4
            height: card.height + (index + 1) * 4
            radius: Theme.dialogRadius + (index + 1) * 2
            color: AppColors.current.shadow
            opacity: 0.06 - index * 0.015
        }
    }
    Rectangle {
        id: background
        objectName: "dialog_card_background"
        anchors.fill: parent
        radius: Theme.dialogRadius
        color: AppColors.surface
        border.color: AppColors.border
        border.width: 1
    }
    Column {
        id: column
        x: 24
        y: 24
        width: card.width - 48
        spacing: Theme.spacingXl
    }
}
