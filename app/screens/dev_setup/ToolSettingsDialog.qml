pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Common
import Zevurar.DevSetup

// A tool's settings: what it is, its version and path, for the editor extension its state per
// editor, and the configure and uninstall actions. Shows the tool as it was when opened.
ZDialogCard {
    id: dialog

    required property ToolSettingsDialogController controller
    readonly property ToolSettingsDialogController tool: controller
    readonly property bool hasActions: tool.canConfigure || tool.canUninstall

    objectName: "tool_settings_dialog"
    maxWidth: 520
    title: tool.name

    Connections {
        target: dialog.controller
        function onCloseRequested() { dialog.answer(ToolSettingsDialogController.Closed) }
    }

    ToolDialogTitle {
        width: parent.width
        tool: dialog.tool
        onCloseClicked: dialog.dismiss()
    }

    Flickable {
        width: parent.width
        height: Math.min(body.implicitHeight, 640 - 120)
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: parent.width
            spacing: Theme.spacingM

            Text {
                textFormat: Text.PlainText
                objectName: "tool_settings_description"
                visible: dialog.tool.description.trim() !== ""
                width: parent.width
                text: dialog.tool.description
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
            }
            Rectangle {
                objectName: "tool_settings_info"
                visible: dialog.tool.info.trim() !== "" && dialog.tool.info !== dialog.tool.description
                width: parent.width
                height: infoText.implicitHeight + 20
                radius: Theme.radiusM
                color: Qt.alpha(AppColors.warning, 0.08)
                border.color: Qt.alpha(AppColors.warning, 0.25)
                Text {
                    id: infoText
                    textFormat: Text.PlainText
                    x: 12
                    y: 10
                    width: parent.width - 24
                    text: dialog.tool.info
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeM
                    wrapMode: Text.Wrap
                }
            }

            SectionHeading { text: L10n.local_tool_settings_information_section }
            SettingsRow {
                objectName: "tool_settings_version"
                width: parent.width
                iconGlyph: Icons.info
                title: L10n.local_tool_settings_version_label
                subtitle: dialog.tool.versionLabel
            }
            SettingsRow {
                objectName: "tool_settings_path"
                visible: dialog.tool.path !== ""
                width: parent.width
                iconGlyph: Icons.folder
                title: L10n.local_tool_settings_install_path
                TextEdit {
                    textFormat: TextEdit.PlainText
                    width: parent.width
                    text: dialog.tool.path
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    color: AppColors.textSecondary
                    font.family: "monospace"
                    font.pixelSize: Theme.fontSizeS
                }
                T.AbstractButton {
                    id: revealButton
                    objectName: "tool_settings_reveal"
                    width: reveal.implicitWidth + 12
                    height: 28
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: dialog.tool.revealLabel
                    Accessible.onPressAction: dialog.controller.reveal()
                    onClicked: dialog.controller.reveal()

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                    background: Rectangle {
                        radius: Theme.radiusS
                        color: revealButton.hovered ? Qt.alpha(AppColors.primary, 0.08) : "transparent"
                        ZFocusRing {
                            shown: revealButton.visualFocus
                            offset: -1
                            baseRadius: Theme.radiusS
                        }
                    }
                    Row {
                        id: reveal
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.spacingS
                        ZIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Icons.openInNew
                            size: 16
                            color: AppColors.primary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialog.tool.revealLabel
                            color: AppColors.primary
                            font.pixelSize: Theme.fontSizeM
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            SectionHeading {
                visible: dialog.tool.editors.count > 0
                text: L10n.local_tool_extension_editors_section
            }
            Repeater {
                model: dialog.tool.editors
                delegate: Row {
                    id: editor
                    required property string editorId
                    required property string title
                    required property string status
                    required property string picture
                    required property string icon
                    required property int tint
                    objectName: "tool_settings_editor_" + editorId
                    width: body.width
                    spacing: Theme.spacingL
                    leftPadding: Theme.spacingM
                    // One line for a screen reader: the editor, then its state.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: editor.title
                    Accessible.description: editor.status
                    ToolPicture {
                        size: 22
                        source: editor.picture
                        iconName: editor.icon
                        tint: editor.tint === StatusTint.Success ? AppColors.success
                            : editor.tint === StatusTint.Warning ? AppColors.warning : AppColors.textSecondary
                    }
                    Column {
                        width: editor.width - 50
                        Text {
                            textFormat: Text.PlainText
                            text: editor.title
                            color: AppColors.textPrimary
                            font.pixelSize: Theme.fontSizeBody
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "editor_status"
                            text: editor.status
                            color: AppColors.textSecondary
                            font.pixelSize: Theme.fontSizeS
                        }
                    }
                }
            }

            SectionHeading {
                objectName: "tool_settings_actions_heading"
                visible: dialog.hasActions
                text: L10n.local_section_actions
            }
            SettingsRow {
                objectName: "tool_settings_configure"
                visible: dialog.tool.canConfigure
                width: parent.width
                pressable: true
                iconGlyph: Icons.settings
                title: L10n.local_action_configure
                subtitle: dialog.tool.configureSubtitle
                onClicked: dialog.answer(ToolSettingsDialogController.Configure)
            }
            SettingsRow {
                objectName: "tool_settings_uninstall"
                visible: dialog.tool.canUninstall
                width: parent.width
                pressable: true
                iconGlyph: Icons.deleteOutline
                accent: AppColors.warning
                titleColor: AppColors.warning
                title: L10n.local_action_uninstall
                subtitle: dialog.tool.uninstallDescription
                onClicked: dialog.controller.requestUninstall()
            }
        }
    }
}
