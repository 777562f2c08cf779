import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Settings

// The settings pane: user, organization, workspace, remote development, links, the update
// check and the version. It sizes itself to its content; its host scrolls it.
Column {
    id: pane

    required property SettingsController controller

    objectName: "settings_content"
    spacing: Theme.spacingXxlPlus

    // User --------------------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        title: L10n.local_settings_user_section
        SettingsUserCard {
            controller: pane.controller
        }
    }

    // Organization ------------------------------------------------------------------------------
    SettingsSectionBlock {
        objectName: "settings_organization_block"
        visible: pane.controller.hasOrganization
        width: pane.width
        title: L10n.local_settings_organization_section
        // Opens the switcher: a button for the keyboard too.
        T.AbstractButton {
            id: organizationRow
            objectName: "settings_organization_row"
            width: parent.width
            height: 70
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: pane.controller.organizationName
            Accessible.onPressAction: pane.controller.openOrganizationSwitcher()
            onClicked: pane.controller.openOrganizationSwitcher()

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            background: Item {
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: Theme.spacingXxs
                    radius: Theme.radiusM
                    color: organizationRow.hovered ? AppColors.surfaceMuted : "transparent"
                    ZFocusRing {
                        shown: organizationRow.visualFocus
                        offset: -1
                        baseRadius: Theme.radiusM
                    }
                }
            }
            OrganizationLogo {
                id: organizationLogo
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                size: 46
                source: pane.controller.organizationLogoSource
            }
            Column {
                x: organizationLogo.x + organizationLogo.width + 14
                width: parent.width - x - 52
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingXxs
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: pane.controller.organizationName
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBodyLarge
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: pane.controller.organizationLine
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeS
                    elide: Text.ElideRight
                }
            }
            ZIcon {
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingXlPlus
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.unfoldMore
                size: 22
                color: AppColors.textSecondary
            }
        }
    }

    // Workspace ---------------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        identifier: "local-settings-workspace"
        title: L10n.local_settings_workspace_section
        SettingsActionRowLoadingSkeleton {
            objectName: "settings_workspace_loading"
            visible: pane.controller.loadingWorkspaceSettings
            width: parent.width - 24
            x: 12
        }
        SettingsActionRow {
            objectName: "settings_default_tool_row"
            visible: !pane.controller.loadingWorkspaceSettings && pane.controller.hasInstalledLaunchTools
            title: L10n.local_settings_default_tool
            subtitle: pane.controller.defaultToolLabel
            iconSource: pane.controller.defaultToolIconSource
            iconGlyph: Icons.code
            SettingsMenuButton {
                label: L10n.local_settings_default_tool_actions
                entries: [
                    SettingsMenuEntry {
                        key: "select"
                        label: L10n.local_settings_select_default_tool
                        identifier: "settings_select_default_tool"
                    }
                ]
                onChosen: pane.controller.selectDefaultTool()
            }
        }
        SettingsActionRow {
            objectName: "settings_workspace_root_row"
            title: L10n.local_settings_workspace_root
            subtitle: pane.controller.workspaceRoot
            iconGlyph: Icons.folder
            ZSpinner {
                visible: pane.controller.savingWorkspaceRoot
                size: 20
                color: AppColors.primary
                label: L10n.local_settings_workspace_root
            }
            SettingsMenuButton {
                objectName: "settings_workspace_root_menu"
                visible: !pane.controller.savingWorkspaceRoot
                label: L10n.local_settings_workspace_root_actions
                entries: [
                    SettingsMenuEntry {
                        key: "open"
                        label: pane.controller.openInFileManagerLabel
                    },
                    SettingsMenuEntry {
                        key: "copy"
                        label: pane.controller.copyPathLabel
                    },
                    SettingsMenuEntry {
                        key: "edit"
                        label: L10n.local_settings_workspace_root_edit
                        identifier: "settings_workspace_root_edit"
                    }
                ]
                onChosen: key => {
                    if (key === "open")
                        pane.controller.openWorkspaceRootInFileManager()
                    else if (key === "copy")
                        pane.controller.copyWorkspaceRoot()
                    else
                        pane.controller.editWorkspaceRoot()
                }
            }
        }
        Item {
            visible: pane.controller.workspaceRootICloudSynced
            width: parent.width
            height: warning.height + 12
            Rectangle {
                id: warning
                objectName: "settings_icloud_warning"
                x: 12
                width: parent.width - 24
                height: warningText.implicitHeight + 24
                radius: Theme.radiusM
                color: Qt.rgba(1, 0x7f / 255, 0x8b / 255, 38 / 255)
                border.color: Qt.rgba(1, 0x7f / 255, 0x8b / 255, 102 / 255)
                ZIcon {
                    x: 12
                    y: 12
                    text: Icons.warning
                    size: 20
                    color: AppColors.current.dangerSoft
                }
                Text {
                    id: warningText
                    textFormat: Text.PlainText
                    x: 44
                    y: 12
                    width: parent.width - 56
                    text: L10n.local_icloud_workspace_current_warning
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeM
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    // Remote development ------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        identifier: "local-settings-remote-development"
        title: L10n.local_remote_development_title
        RemoteDevelopmentSettings {
            controller: pane.controller.rdp
        }
    }

    // Links -------------------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        identifier: "local-settings-links"
        title: L10n.local_settings_links_section
        SettingsActionRow {
            objectName: "settings_web_panel"
            title: L10n.local_settings_web_panel_title
            subtitle: L10n.local_settings_web_panel_body
            iconGlyph: Icons.openInNew
            tappable: true
            onTapped: pane.controller.openWebPanel()
            ZIcon { text: Icons.openInNew; size: 18; color: AppColors.textSecondary }
        }
        SettingsActionRow {
            objectName: "settings_wiki"
            title: L10n.local_settings_wiki_title
            subtitle: L10n.local_settings_wiki_body
            iconGlyph: Icons.menuBook
            tappable: true
            onTapped: pane.controller.openWiki()
            ZIcon { text: Icons.openInNew; size: 18; color: AppColors.textSecondary }
        }
    }

    // Application -------------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        identifier: "local-settings-updates"
        title: L10n.local_settings_app_section
        SettingsActionRow {
            objectName: "settings_check_for_updates"
            title: L10n.local_settings_check_for_updates
            subtitle: pane.controller.versionLabel
            iconGlyph: Icons.systemUpdate
            tappable: !pane.controller.checkingForUpdates
            onTapped: pane.controller.checkForUpdates()
            ZSpinner {
                visible: pane.controller.checkingForUpdates
                size: 20
                color: AppColors.primary
                label: L10n.local_settings_check_for_updates
            }
            ZIcon {
                visible: !pane.controller.checkingForUpdates
                text: Icons.update
                size: 20
                color: AppColors.textSecondary
            }
        }
    }

    // About -------------------------------------------------------------------------------------
    SettingsSectionBlock {
        width: pane.width
        title: L10n.settings_about
        SettingsActionRow { title: L10n.local_settings_about_environment; subtitle: "prod" }
        SettingsActionRow { title: L10n.local_settings_about_version; subtitle: pane.controller.version }
        SettingsActionRow { title: L10n.local_settings_about_build; subtitle: pane.controller.buildNumber }
    }
}
