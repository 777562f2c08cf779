pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.MainWindow

// The organization button, the search trigger, the four sections and the web app's settings.
Rectangle {
    id: sidebar

    required property MainScaffoldController controller
    required property bool compact

    readonly property list<SidebarSectionEntry> sections: [
        SidebarSectionEntry {
            icon: Icons.folder
            label: L10n.local_tab_projects
            identifier: "local-tab-projects"
            section: MainScaffoldController.Projects
        },
        SidebarSectionEntry {
            icon: Icons.terminal
            label: L10n.local_tab_remote_development
            identifier: "local-tab-remote-development"
            section: MainScaffoldController.RemoteDevelopment
        },
        SidebarSectionEntry {
            icon: Icons.build
            label: L10n.local_tab_dev_setup
            identifier: "local-tab-dev-setup"
            section: MainScaffoldController.DevSetup
        },
        SidebarSectionEntry {
            icon: Icons.settings
            label: L10n.local_tab_settings
            identifier: "local-tab-settings"
            section: MainScaffoldController.Settings
        }
    ]

    objectName: "app_sidebar"
    color: AppColors.current.sidebar

    function focusSearch() {
        searchTrigger.forceActiveFocus(Qt.OtherFocusReason)
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppColors.border
    }

    Column {
        id: top
        x: sidebar.compact ? 12 : 16
        y: 16
        width: sidebar.width - 2 * x
        spacing: Theme.spacingL

        SidebarOrganizationButton {
            width: parent.width
            controller: sidebar.controller
            compact: sidebar.compact
        }
        ShellSearchTrigger {
            id: searchTrigger
            width: parent.width
            compact: sidebar.compact
            onClicked: sidebar.controller.openSearch()
        }
    }

    Flickable {
        y: top.y + top.height + 16
        x: top.x
        width: top.width
        height: sidebar.height - y - 16
        contentHeight: entries.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: entries
            width: parent.width
            spacing: Theme.spacingXs

            Repeater {
                model: sidebar.sections
                delegate: SidebarNavButton {
                    required property SidebarSectionEntry modelData
                    width: entries.width
                    iconGlyph: modelData.icon
                    label: modelData.label
                    identifier: modelData.identifier
                    selected: sidebar.controller.section === modelData.section
                    compact: sidebar.compact
                    onClicked: sidebar.controller.selectSection(modelData.section)
                    // The focus left behind in a section that went comes here.
                    FocusKeeper.home: selected
                }
            }
            Rectangle {
                width: parent.width
                height: 17
                color: "transparent"
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: AppColors.border
                }
            }
            SidebarNavButton {
                width: entries.width
                iconGlyph: Icons.openInNew
                label: L10n.local_sidebar_more_settings
                identifier: "local-more-settings"
                selected: false
                compact: sidebar.compact
                onClicked: sidebar.controller.openMoreSettings()
            }
        }
    }
}
