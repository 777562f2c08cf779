pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The column of toasts in the top right corner, newest on top; empty when there are none. The
// column starts below the main window's page header, whose downloads and Help buttons sit in
// that corner, and below the controls at the top right of the sections (dev setup's
// "Re-check tools", the user's menu in settings): they stay reachable while a toast counts down.
Item {
    id: toastLayer

    property string closeText
    property bool dark: false
    // The page header (72), the sections' first row of controls down to the user's menu in
    // settings (which ends 90 below the header), and the usual gap below them.
    property real topInset: 72 + 90 + 8

    objectName: "platform_toast_layer"
    visible: PlatformToastController.count > 0
    // Notifications come and go by themselves: the focus on one that goes returns to where the
    // user came from.
    FocusKeeper.transient: true

    Column {
        anchors { top: parent.top; right: parent.right; margins: Theme.spacingXl; topMargin: toastLayer.topInset }
        spacing: Theme.spacingM

        Repeater {
            model: PlatformToastController
            delegate: PlatformToastCard {
                // Right-aligned: cards differ in width.
                x: parent ? parent.width - width : 0
                closeText: toastLayer.closeText
                dark: toastLayer.dark
            }
        }
    }
}
