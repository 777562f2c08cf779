import QtQuick
import Zevurar

// The floating message bar at the bottom of the window. Inverted against the theme (a dark
// bar in the light theme, a light one in the dark theme), radius 12, outer margin 16/8/16/16.
Item {
    id: host

    objectName: "message_bar_host"

    Rectangle {
        id: bar
        objectName: "message_bar"

        readonly property color foreground: Theme.messageBarForeground

        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        anchors { leftMargin: Theme.spacingXl; rightMargin: Theme.spacingXl; bottomMargin: Theme.spacingXl }
        height: Math.max(48, label.implicitHeight + 28)
        radius: Theme.messageBarRadius
        color: Theme.messageBarBackground
        border.width: 1
        border.color: Qt.rgba(foreground.r, foreground.g, foreground.b, 0.16)
        visible: opacity > 0
        opacity: MessageBarHost.showing ? 1 : 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: MessageBarHost.text

        Behavior on opacity { NumberAnimation { duration: 150 } }

        Text {
            id: label
            textFormat: Text.PlainText
            objectName: "message_bar_text"
            anchors { left: parent.left; right: close.left; verticalCenter: parent.verticalCenter }
            anchors { leftMargin: Theme.spacingXl; rightMargin: Theme.spacingM }
            text: MessageBarHost.text
            color: bar.foreground
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        ZIconButton {
            id: close
            anchors { right: parent.right; rightMargin: Theme.spacingM; verticalCenter: parent.verticalCenter }
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            color: bar.foreground
            onClicked: MessageBarHost.hideCurrent()
        }
    }
}
