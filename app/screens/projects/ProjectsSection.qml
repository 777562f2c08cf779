pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The projects section: without an organization or without projects a notice says why;
// otherwise the cards flow in rows of one to four columns, the first card of each recency
// group carrying the group's heading.
Item {
    id: section

    required property ProjectsSectionController controller
    readonly property var metrics: controller.gridMetrics(width)

    objectName: "projects_section"
    implicitHeight: controller.hasOrganization && controller.hasProjects ? grid.implicitHeight
                  : Math.max(280, Math.min(560, (Window.height > 0 ? Window.height : 800) - 220))

    Rectangle {
        objectName: "projects_empty_no_organization"
        visible: !section.controller.hasOrganization
        width: parent.width
        height: noOrganization.implicitHeight + 48
        radius: 12
        color: AppColors.surface
        border.color: AppColors.border

        Column {
            id: noOrganization
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.local_empty_no_organization_title
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: 22
                font.weight: Font.Black
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.local_empty_no_organization_body
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }
        }
    }

    CenteredEmptyState {
        objectName: "projects_empty"
        visible: section.controller.hasOrganization && section.controller.hasSnapshot && !section.controller.hasProjects
        anchors.centerIn: parent
        width: parent.width
        iconGlyph: Icons.folder
        title: L10n.local_empty_no_projects_title
        message: L10n.local_empty_no_projects_body
        primaryLabel: L10n.local_empty_no_projects_cta
        primaryName: "projects_create"
        hasPrimary: !section.controller.reloading
        secondaryLabel: L10n.local_action_reload
        secondaryName: "projects_reload"
        hasSecondary: true
        secondaryBusy: section.controller.reloading
        onPrimaryTriggered: section.controller.createProject()
        onSecondaryTriggered: section.controller.reload()
    }

    Flow {
        id: grid
        objectName: "projects_grid"
        visible: section.controller.hasOrganization && section.controller.hasProjects
        width: parent.width
        spacing: section.metrics.spacing

        Repeater {
            model: section.controller.tiles
            delegate: Column {
                id: tile
                required property var modelData
                objectName: "project_tile_" + modelData.slug
                width: section.metrics.tileWidth

                Item {
                    width: parent.width
                    height: 28
                    Text {
                        textFormat: Text.PlainText
                        objectName: "project_group_heading"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 6
                        text: tile.modelData.heading
                        visible: text !== ""
                        color: AppColors.textSecondary
                        font.family: Theme.textFont
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                ProjectCard {
                    width: parent.width
                    name: tile.modelData.name
                    slug: tile.modelData.slug
                    description: tile.modelData.description
                    iconUrl: tile.modelData.iconUrl
                    initials: tile.modelData.initials
                    toolLabel: section.controller.defaultToolLabel
                    onOpenRequested: section.controller.openProject(tile.modelData.projectId)
                    onDetailsRequested: section.controller.showDetails(tile.modelData.projectId)
                }
            }
        }
    }
}
