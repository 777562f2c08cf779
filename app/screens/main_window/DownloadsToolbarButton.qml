import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zevurar
import Zevurar.MainWindow

// Opens the install queue; a badge counts the queued and running tasks, or says "!" when only
// failed ones remain (then in the warning colour).
T.AbstractButton {
    id: control

    property int activeCount: 0
    property bool hasFailedTasks: false
    readonly property bool showBadge: activeCount > 0 || hasFailedTasks

    objectName: "nav-tool-download"
    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.local_install_queue_tooltip
    Accessible.onPressAction: control.clicked()
    ToolTip.visible: hovered
    ToolTip.text: L10n.local_install_queue_tooltip
    ToolTip.delay: 600

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.hovered ? AppColors.surfaceMuted : AppColors.surface
        border.color: AppColors.border

        ZFocusRing {
            shown: control.visualFocus
            baseRadius: Theme.buttonRadius
        }
    }
    contentItem: ZIcon {
        text: Icons.download
        size: 20
        color: AppColors.textPrimary
    }

    Rectangle {
        objectName: "downloads_badge"
        visible: control.showBadge
        x: parent.width - width / 2 - 4
        y: -6
        width: Math.max(18, badgeText.implicitWidth + 8)
        height: 18
        radius: height / 2
        color: control.hasFailedTasks && control.activeCount === 0 ? AppColors.warning : AppColors.primary
        Text {
            id: badgeText
            textFormat: Text.PlainText
            objectName: "downloads_badge_text"
            anchors.centerIn: parent
            text: control.activeCount > 0 ? String(control.activeCount) : "!"
            color: AppColors.onPrimary
            font.pixelSize: Theme.fontSizeXs
            font.weight: Font.Bold
        }
    }
}
