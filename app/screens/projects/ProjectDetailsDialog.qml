pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Projects

// A project as it lies on this computer and every action on it. Each action closes the dialog
// first; the section then runs it.
ZDialogCard {
    id: dialog

    required property ProjectDetailsDialogController controller

    objectName: "project_details_dialog"
    maxWidth: 640
    title: controller.name

    Connections {
        target: dialog.controller
        function onCloseRequested() { dialog.dismiss() }
    }

    Row {
        width: parent.width
        spacing: Theme.spacingLPlus
        ProjectIconTile {
            size: 46
            iconUrl: dialog.controller.iconUrl
            initials: dialog.controller.initials
        }
        Column {
            width: parent.width - 46 - 14 - 36 - 14
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                objectName: "project_details_name"
                width: parent.width
                text: dialog.controller.name
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.Black
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: dialog.controller.slug
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeM
                elide: Text.ElideRight
            }
        }
        ZIconButton {
            objectName: "project_details_close"
            anchors.verticalCenter: parent.verticalCenter
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }

    Flickable {
        id: scroller
        width: parent.width
        // The dialog is at most 720 high and leaves 24 pixels of the window free on each side.
        height: Math.min(body.implicitHeight,
                         Math.max(160, Math.min(720, (dialog.Window.height > 0 ? dialog.Window.height : 800) - 48) - 150))
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: scroller.width
            spacing: Theme.spacingXlPlus

            Text {
                textFormat: Text.PlainText
                visible: dialog.controller.description !== ""
                width: parent.width
                text: dialog.controller.description
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
            }
            Column {
                width: parent.width
                spacing: Theme.spacingS
                Text {
                    textFormat: Text.PlainText
                    text: L10n.local_project_path_label
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: AppColors.textSecondary
                    font.family: Theme.textFont
                    font.pixelSize: Theme.fontSizeS
                    font.weight: Font.Bold
                }
                Rectangle {
                    width: parent.width
                    height: path.implicitHeight + 16
                    radius: Theme.radiusM
                    color: AppColors.panel
                    border.color: AppColors.border
                    TextEdit {
                        id: path
                        textFormat: TextEdit.PlainText
                        objectName: "project_details_path"
                        x: 10
                        y: 8
                        width: parent.width - 20
                        text: dialog.controller.folder
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        color: AppColors.textPrimary
                        font.family: "monospace"
                        font.pixelSize: Theme.fontSizeS
                    }
                }
            }
            ProjectActionGroup {
                width: parent.width
                caption: L10n.local_section_actions
                ProjectActionButton {
                    objectName: "local-action-clone-project"
                    text: L10n.local_action_clone_project
                    iconGlyph: Icons.gitBranch
                    picture: "qrc:/Zevurar/assets/tools/git.svg"
                    onClicked: dialog.controller.cloneProject()
                }
                ProjectActionButton {
                    objectName: "project_action_file_manager"
                    text: L10n.local_shell_open_in_finder
                    iconGlyph: Icons.folder
                    onClicked: dialog.controller.openInFileManager()
                }
                ProjectActionButton {
                    objectName: "project_action_terminal"
                    text: L10n.local_shell_open_in_terminal
                    iconGlyph: Icons.terminal
                    onClicked: dialog.controller.openInTerminal()
                }
                ProjectActionButton {
                    objectName: "project_action_copy_path"
                    text: L10n.local_shell_copy_path
                    iconGlyph: Icons.contentCopy
                    onClicked: dialog.controller.copyPath()
                }
                ProjectActionButton {
                    objectName: "project_action_web_app"
                    visible: dialog.controller.hasWebAppPage
                    text: L10n.local_action_open_in_corvana
                    iconGlyph: Icons.openInNew
                    onClicked: dialog.controller.openWebApp()
                }
            }
            ProjectActionGroup {
                width: parent.width
                caption: L10n.local_open_with
                Repeater {
                    model: dialog.controller.tools
                    delegate: ProjectActionButton {
                        id: toolButton
                        required property string label
                        required property string executable
                        required property string pictureSource
                        objectName: "project_open_with_" + executable
                        text: label
                        iconGlyph: Icons.playArrow
                        picture: pictureSource
                        onClicked: dialog.controller.openWithTool(toolButton.executable)
                    }
                }
            }
            ProjectActionGroup {
                width: parent.width
                visible: dialog.controller.repositories.count > 0
                caption: L10n.local_section_repos
                // A project may hold a thousand repositories: rows are made only as they scroll
                // into view. The list's height follows the count alone (rows are all as high),
                // never what it has made so far, so that what it makes cannot change its size.
                ListView {
                    id: repositoryList
                    readonly property int rowHeight: 36
                    readonly property int rowsShown: Math.min(dialog.controller.repositories.count, 8)
                    objectName: "project_repository_list"
                    width: parent.width
                    height: Math.max(0, rowsShown * rowHeight + (rowsShown - 1) * spacing)
                    spacing: Theme.spacingM
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.controller.repositories
                    // Rows take the keyboard focus themselves; the list only moves it between them.
                    keyNavigationEnabled: false
                    highlightFollowsCurrentItem: false
                    Accessible.role: Accessible.List
                    Accessible.name: L10n.local_section_repos

                    // Moves the keyboard focus to the first row from `row` on in the direction
                    // of `step` that can take it (a row without a page to open cannot), made and
                    // scrolled into view first; false when there is none.
                    function focusFrom(row: int, step: int, reason: int): bool {
                        const target = dialog.controller.openableRepository(row, step)
                        if (target < 0)
                            return false
                        positionViewAtIndex(target, ListView.Contain)
                        // Focused before it becomes current: the view would focus it first, and
                        // for no reason that shows the focus ring.
                        const item = itemAtIndex(target)
                        if (item)
                            item.forceActiveFocus(reason)
                        currentIndex = target
                        return true
                    }
                    // One row is a stop of the dialog's Tab order, the current one (at first the
                    // first that can open), so that Tab passes the list in one step and comes back
                    // to where it left; the arrows walk the rows, also those not made yet.
                    currentIndex: count > 0 ? dialog.controller.openableRepository(0, 1) : -1
                    delegate: ProjectActionButton {
                        id: repositoryRow
                        required property string label
                        required property bool canOpen
                        required property int index
                        objectName: "project_repository_" + index
                        width: Math.min(implicitWidth, repositoryList.width)
                        height: repositoryList.rowHeight
                        text: label
                        enabled: canOpen
                        iconGlyph: Icons.link
                        picture: "qrc:/Zevurar/assets/tools/gitlab.svg"
                        onClicked: dialog.controller.openRepository(repositoryRow.index)
                        focusPolicy: repositoryRow.ListView.isCurrentItem ? Qt.StrongFocus : Qt.ClickFocus
                        onActiveFocusChanged: {
                            if (!activeFocus)
                                return
                            repositoryList.currentIndex = repositoryRow.index
                            repositoryList.positionViewAtIndex(repositoryRow.index, ListView.Contain)
                        }
                        Keys.onDownPressed: {
                            repositoryList.focusFrom(repositoryRow.index + 1, 1, Qt.TabFocusReason)
                        }
                        Keys.onUpPressed: {
                            repositoryList.focusFrom(repositoryRow.index - 1, -1, Qt.BacktabFocusReason)
                        }
                    }
                }
            }
            ProjectActionGroup {
                width: parent.width
                caption: L10n.local_settings_links_section
                ProjectActionButton {
                    objectName: "project_action_gitlab_group"
                    text: "GitLab"
                    enabled: dialog.controller.hasGitlabGroupPage
                    iconGlyph: Icons.link
                    picture: "qrc:/Zevurar/assets/tools/gitlab.svg"
                    onClicked: dialog.controller.openGitlabGroup()
                }
            }
        }
    }
}
