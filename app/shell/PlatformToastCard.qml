import QtQuick
import QtQuick.Templates as T
import Zevurar

// One toast: title, bold message and the bar of the time left. The countdown itself lives in
// PlatformToastController; hovering pauses it there and the bar follows, and so does the
// keyboard's focus on the toast or its close button: both are buttons that Tab reaches.
Rectangle {
    id: card

    required property string toastId
    required property string title
    required property string message
    required property int durationMs
    required property int remainingMs
    required property bool paused
    property string closeText
    property bool dark: false

    // Share of the countdown still left, animated down to zero while not paused.
    property real timeLeft: durationMs > 0 ? remainingMs / durationMs : 0

    objectName: "platform_toast_card"
    width: Math.max(220, Math.min(320, Math.max(titleText.implicitWidth, messageText.implicitWidth) + 52))
    height: content.implicitHeight + 24
    radius: Theme.radiusL
    color: AppColors.of(dark).toastBackground
    border.color: AppColors.of(dark).toastBorder
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title + " " + message

    NumberAnimation {
        id: countdown
        target: card
        property: "timeLeft"
        to: 0
        duration: Math.max(0, card.remainingMs)
    }
    // The close button lies on the card and takes the hover from the card's own area, so
    // both count as the pointer resting on the card; a focus from the keyboard holds it too.
    readonly property bool pointerOnCard: area.hovered || closeButton.hovered || area.activeFocus
                                          || closeButton.activeFocus
    onPointerOnCardChanged: pointerOnCard ? PlatformToastController.pause(card.toastId)
                                          : PlatformToastController.resume(card.toastId)

    // The card goes with the press. A keyboard on it goes back to the control the user came to
    // the notifications from (else the control before them), which a dialog the press opens
    // hands the focus back to when it closes.
    function dismiss(open: bool) {
        if (area.activeFocus || closeButton.activeFocus) {
            const back = area.FocusKeeper.cameFrom() ?? area.nextItemInFocusChain(false)
            if (back && back !== closeButton)
                back.forceActiveFocus(Qt.TabFocusReason)
        }
        PlatformToastController.dismiss(card.toastId, open)
    }

    Component.onCompleted: if (!paused) countdown.start()
    onPausedChanged: {
        if (paused) {
            countdown.stop()
        } else {
            countdown.from = card.durationMs > 0 ? card.remainingMs / card.durationMs : 0
            countdown.restart()
        }
    }

    T.AbstractButton {
        id: area
        objectName: "platform_toast_area"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: card.dismiss(true)
        // What a click opens is a button for assistive technology too: the alert only speaks.
        Accessible.role: Accessible.Button
        Accessible.name: card.title + " " + card.message
        Accessible.onPressAction: card.dismiss(true)

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        ZFocusRing {
            shown: area.visualFocus
            baseRadius: Theme.radiusL
        }
    }

    Column {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.spacingL; rightMargin: Theme.spacingHugePlus }
        spacing: Theme.spacingXs

        Text {
            id: titleText
            textFormat: Text.PlainText
            objectName: "platform_toast_title"
            width: parent.width
            text: card.title
            font.pixelSize: Theme.fontSizeS
            color: AppColors.of(card.dark).toastTextSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            id: messageText
            textFormat: Text.PlainText
            objectName: "platform_toast_message"
            width: parent.width
            text: card.message
            font.pixelSize: Theme.fontSizeBody
            font.bold: true
            color: AppColors.of(card.dark).toastText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "platform_toast_time_left"
            width: parent.width * card.timeLeft
            height: 3
            radius: height / 2
            color: AppColors.of(card.dark).toastLink
        }
    }

    T.AbstractButton {
        id: closeButton
        objectName: "platform_toast_close"
        anchors { top: parent.top; right: parent.right; margins: Theme.spacingM }
        width: 22
        height: 22
        hoverEnabled: true
        Accessible.role: Accessible.Button
        // Several notifications can be open: each close button says which one it closes.
        Accessible.name: card.closeText + " " + card.title + " " + card.message
        Accessible.onPressAction: card.dismiss(false)
        onClicked: card.dismiss(false)

        background: Rectangle {
            radius: height / 2
            color: closeButton.hovered ? AppColors.of(card.dark).toastControlHover : "transparent"
            ZFocusRing {
                shown: closeButton.visualFocus
                offset: 2
                baseRadius: 11
            }
        }
        contentItem: Text {
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "\u00D7"
            font.pixelSize: Theme.fontSizeSubtitle
            color: AppColors.of(card.dark).toastTextSecondary
        }
    }
}
