import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zevurar
import Zevurar.MainWindow

// The selected organization (logo, caption and name) that opens the switcher; without one, the
// "no organization" entry and the reload button.
Item {
    id: root

    required property MainScaffoldController controller
    required property bool compact

    implicitHeight: root.controller.hasOrganization ? (root.compact ? 48 : 56)
                                                    : (root.compact ? 48 + 8 + 36 : 48)

    T.AbstractButton {
        id: orgButton
        objectName: "sidebar-organization-name"
        visible: root.controller.hasOrganization
        width: root.compact ? 48 : parent.width
        height: root.compact ? 48 : 56
        x: root.compact ? (parent.width - width) / 2 : 0
        enabled: !root.controller.sessionBusy
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: root.controller.organizationName
        Accessible.onPressAction: orgButton.clicked()
        ToolTip.visible: hovered
        ToolTip.text: L10n.platform_tooltip_switch_org
        ToolTip.delay: 600
        onClicked: root.controller.showOrganizationSwitcher()

        background: Rectangle {
            radius: Theme.radiusMPlus
            color: orgButton.hovered ? AppColors.surfaceMuted : "transparent"
            border.width: root.compact ? 0 : 1
            border.color: AppColors.border

            ZFocusRing {
                shown: orgButton.visualFocus
                baseRadius: Theme.radiusMPlus
            }
        }
        contentItem: Item {
            OrganizationLogo {
                x: root.compact ? (parent.width - width) / 2 : 8
                anchors.verticalCenter: parent.verticalCenter
                size: root.compact ? 36 : 36
                source: root.controller.organizationLogoSource
            }
            Column {
                visible: !root.compact
                x: 54
                width: parent.width - x - 32
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.platform_sidebar_active_org
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeXs
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sidebar_organization_label"
                    width: parent.width
                    text: root.controller.organizationName
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }
            ZIcon {
                visible: !root.compact
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingS
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.unfoldMore
                size: 18
                color: AppColors.textSecondary
            }
        }
    }

    // No organization selected.
    Item {
        visible: !root.controller.hasOrganization
        anchors.fill: parent

        ZIconButton {
            id: reload
            objectName: "sidebar_reload"
            x: root.compact ? (parent.width - width) / 2 : 0
            y: root.compact ? 56 : 6
            iconGlyph: Icons.refresh
            label: L10n.local_action_reload
            enabled: !root.controller.organizationsReloading
            contentItem: Item {
                ZIcon {
                    anchors.centerIn: parent
                    visible: !root.controller.organizationsReloading
                    text: Icons.refresh
                    size: 20
                    color: AppColors.textSecondary
                }
                ZSpinner {
                    anchors.centerIn: parent
                    visible: root.controller.organizationsReloading
                    size: 16
                    lineWidth: 2
                    color: AppColors.primary
                    label: L10n.local_action_reload
                }
            }
            onClicked: root.controller.reloadOrganizationsFromSidebar()
        }
        SidebarNavButton {
            objectName: "sidebar-no-org"
            identifier: "sidebar-no-org"
            x: root.compact ? (parent.width - width) / 2 : reload.width + 4
            width: root.compact ? 48 : parent.width - x
            iconGlyph: Icons.addBusiness
            label: L10n.platform_sidebar_no_org_selected
            compact: root.compact
            onClicked: root.controller.showOrganizationSwitcher()
        }
    }
}
