import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.DevSetup

// One tool: its picture, name and settings button over its state, which is the queue badge
// while a job is active, "Checking…" while a not yet ready tool is re-checked, else the strip.
Rectangle {
    id: card

    required property string name
    required property string executable
    required property string picture
    required property string icon
    required property int tint
    required property int footer
    required property bool queueRunning
    required property string queueLabel
    required property int stripRow
    required property string stripLabel
    required property string stripIcon
    required property bool stripPressable
    signal install(string executable)
    signal settings(string executable)

    objectName: "local-dev-setup-tool-" + executable
    height: 116
    radius: Theme.radiusL
    color: AppColors.panel
    border.color: AppColors.border
    Accessible.role: Accessible.Grouping
    Accessible.name: name
    // While a job or a check is busy with the tool, the card says so: its badges are drawn, and
    // their spinners are the card's busy look rather than nodes of their own.
    Accessible.description: footer === DevSetupCard.Queue ? queueLabel
                          : footer === DevSetupCard.Pending ? L10n.local_tool_check_status_checking : ""

    ToolPicture {
        x: 14
        y: 14
        size: 32
        source: card.picture
        iconName: card.icon
        tint: card.tint === StatusTint.Success ? AppColors.success
            : card.tint === StatusTint.Warning ? AppColors.warning : AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tool_name"
        x: 56
        y: 10
        width: card.width - 56 - 56
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: card.name
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        font.weight: Font.ExtraBold
        // Two lines in the card's font beside the picture; a longer name is cut with an ellipsis
        // (its card is named in full for screen readers).
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    ZIconButton {
        id: gear
        objectName: "local-dev-setup-tool-" + card.executable + "-settings"
        x: card.width - 50
        y: 12
        iconGlyph: Icons.settings
        label: L10n.local_action_tool_settings_tooltip
        // The tooltip stays the short label; a screen reader hears which tool it is for.
        accessibleName: L10n.local_action_tool_settings_named(card.name)
        background: Rectangle {
            radius: Theme.radiusM
            color: AppColors.surfaceMuted
            ZFocusRing {
                shown: gear.visualFocus
                baseRadius: 8
            }
        }
        onClicked: card.settings(card.executable)
    }

    Item {
        x: 14
        y: card.height - 48
        width: card.width - 28
        height: 34

        // Queue badge: the job's state, not pressable.
        Rectangle {
            objectName: "local-dev-setup-tool-" + card.executable + "-status-queue"
            visible: card.footer === DevSetupCard.Queue
            anchors.fill: parent
            radius: Theme.radiusM
            color: AppColors.primarySoft
            Row {
                anchors.centerIn: parent
                spacing: Theme.spacingM
                ZSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 10
                    lineWidth: 2
                    color: card.queueRunning ? AppColors.primary : AppColors.textSecondary
                    label: card.queueLabel
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "queue_label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.queueLabel
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeXxs
                    font.weight: Font.Bold
                }
            }
        }
        // Pending badge: the tool is being checked again after its job.
        Rectangle {
            objectName: "local-dev-setup-tool-" + card.executable + "-status-verifying"
            visible: card.footer === DevSetupCard.Pending
            anchors.fill: parent
            radius: Theme.radiusM
            color: AppColors.surfaceMuted
            Row {
                anchors.centerIn: parent
                spacing: Theme.spacingM
                ZSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    color: AppColors.primary
                    label: L10n.local_tool_check_status_checking
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.local_tool_check_status_checking
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeXxs
                    font.weight: Font.Bold
                }
            }
        }
        ToolActionStrip {
            visible: card.footer === DevSetupCard.Strip || card.footer === DevSetupCard.Ready
            anchors.fill: parent
            executable: card.executable
            row: card.stripRow
            label: card.stripLabel
            iconName: card.stripIcon
            pressable: card.stripPressable
            readyChip: card.footer === DevSetupCard.Ready
            onPressed: card.install(card.executable)
            onFocusHandedOff: gear.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
