import QtQuick
import Zevurar
import Zevurar.Remote

// One project's code-server: icon, name and a subtitle ("Not cloned yet" or its description),
// the open button, and one action (clone, stop, starting or start).
Rectangle {
    id: root

    required property string slug
    required property string name
    required property string subtitle
    required property bool subtitleWarning
    required property string iconUrl
    required property string initials
    required property int action
    required property bool canOpen

    signal actionTriggered()
    signal openTriggered()

    objectName: "remote_project_card_" + slug
    implicitHeight: 20 + header.height + 16 + 48 + 20
    radius: Theme.radiusL
    color: AppColors.surface
    border.color: AppColors.border
    border.width: 1
    // The name shown is no accessible text of its own: the card says which project its buttons
    // act on.
    Accessible.role: Accessible.Grouping
    Accessible.name: name

    Item {
        id: header
        x: 20
        y: 20
        width: root.width - 40
        height: Math.max(46, texts.implicitHeight)

        Rectangle {
            id: tile
            width: 46
            height: 46
            radius: Theme.radiusMPlus
            color: AppColors.primarySoft
            clip: true
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: root.initials
                color: AppColors.primary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeSubtitle
                font.weight: Font.Black
            }
            Image {
                id: picture
                anchors.fill: parent
                source: root.iconUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize.width: 92
                sourceSize.height: 92
            }
        }
        Column {
            id: texts
            anchors.left: tile.right
            anchors.leftMargin: Theme.spacingL
            anchors.right: open.left
            anchors.rightMargin: Theme.spacingS
            spacing: Theme.spacingXxsPlus
            Text {
                textFormat: Text.PlainText
                objectName: "remote_project_name"
                width: parent.width
                text: root.name
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeBodyLarge
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                objectName: "remote_project_subtitle"
                visible: text !== ""
                width: parent.width
                text: root.subtitle
                color: root.subtitleWarning ? AppColors.warning : AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeS
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        ZIconButton {
            id: open
            objectName: "remote_project_open"
            anchors.right: parent.right
            iconGlyph: Icons.openInNew
            label: L10n.local_action_open
            // Every card has one: the name says which project it opens.
            accessibleName: L10n.local_action_open + " " + root.name
            enabled: root.canOpen
            opacity: enabled ? 1 : 0.4
            onClicked: root.openTriggered()
        }
    }

    ZButton {
        objectName: "remote_project_action"
        x: 20
        y: header.y + header.height + 16
        width: root.width - 40
        height: 48
        kind: root.action === RemoteCardAction.Clone ? ZButton.Outlined : ZButton.Filled
        accentColor: root.action === RemoteCardAction.Stop ? AppColors.warning : AppColors.primary
        foreground: root.action === RemoteCardAction.Clone ? AppColors.textPrimary : AppColors.current.onFilled
        iconGlyph: root.action === RemoteCardAction.Clone ? Icons.download : root.action === RemoteCardAction.Stop ? Icons.stop : Icons.play
        text: root.action === RemoteCardAction.Clone ? L10n.local_action_clone
            : root.action === RemoteCardAction.Stop ? L10n.local_remote_code_server_stop
            : root.action === RemoteCardAction.Starting ? L10n.local_remote_overview_status_starting
            : L10n.local_remote_code_server_start
        enabled: root.action !== RemoteCardAction.Starting
        Accessible.name: text + " " + root.name
        onClicked: root.actionTriggered()
    }
}
