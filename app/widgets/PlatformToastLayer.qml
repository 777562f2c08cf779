pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The column of toasts in the top right corner, newest on top; empty when there are none.
Item {
    id: toastLayer

    property string closeText
    property bool dark: false

    objectName: "platform_toast_layer"
    visible: PlatformToastController.count > 0

    Column {
        anchors { top: parent.top; right: parent.right; margins: 16 }
        spacing: 8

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
