pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Projects

// The projects section: without an organization or without projects a notice says why;
// otherwise the cards flow in rows of one to four columns, the first card of each recency
// group carrying the group's heading in the room above it (only a row with a heading has that
// room). The section is as tall as all its rows, but cards exist only for the rows inside the
// viewport that scrolls it (or the window's height without one): an organization may hold
// thousands of projects.
Item {
    id: section

    required property ProjectsSectionController controller
    // The Flickable this section scrolls in.
    property Flickable viewport: null
    readonly property bool showsGrid: controller.hasOrganization && controller.hasProjects
    readonly property real gridHeight: layout.contentHeight
    // Where the section lies in the viewport's content.
    readonly property real offsetInViewport: {
        if (!viewport)
            return 0
        // Read so that this runs again when the section moves: anything above it that moves
        // changes the content's height.
        viewport.contentHeight
        section.y
        return section.mapToItem(viewport.contentItem, 0, 0).y
    }
    // The part of the grid in view, in the section's coordinates.
    readonly property real viewTop: viewport
        ? Math.max(0, Math.min(gridHeight, viewport.contentY - offsetInViewport)) : 0
    readonly property real viewBottom: viewport
        ? Math.max(viewTop, Math.min(gridHeight, viewport.contentY + viewport.height - offsetInViewport))
        : Math.min(gridHeight, Window.height > 0 ? Window.height : 800)

    ProjectGridLayout {
        id: layout
        tiles: section.controller.tileModel
        availableWidth: section.width
        viewTop: section.viewTop
        viewBottom: section.viewBottom
    }

    objectName: "projects_section"
    implicitHeight: showsGrid ? gridHeight
                  : Math.max(280, Math.min(560, (Window.height > 0 ? Window.height : 800) - 220))

    Rectangle {
        objectName: "projects_empty_no_organization"
        visible: !section.controller.hasOrganization
        width: parent.width
        height: noOrganization.implicitHeight + 48
        radius: Theme.radiusL
        color: AppColors.surface
        border.color: AppColors.border

        Column {
            id: noOrganization
            x: 24
            y: 24
            width: parent.width - 48
            spacing: Theme.spacingM
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.local_empty_no_organization_title
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeTitleLarge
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
                font.pixelSize: Theme.fontSizeBody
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

    Item {
        objectName: "projects_grid"
        visible: section.showsGrid
        width: parent.width
        height: section.gridHeight

        Repeater {
            model: layout.cards

            delegate: Column {
                id: tile
                required property string projectId
                required property string name
                required property string slug
                required property string description
                required property string heading
                required property string iconUrl
                required property string initials
                required property real tileX
                required property real tileY
                required property real headingHeight
                objectName: "project_tile_" + slug
                x: tileX
                y: tileY
                width: layout.tileWidth

                Item {
                    width: parent.width
                    height: tile.headingHeight
                    Text {
                        textFormat: Text.PlainText
                        objectName: "project_group_heading"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: Theme.spacingS
                        text: tile.heading
                        visible: text !== ""
                        color: AppColors.textSecondary
                        font.family: Theme.textFont
                        font.pixelSize: Theme.fontSizeM
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
                ProjectCard {
                    width: parent.width
                    name: tile.name
                    slug: tile.slug
                    description: tile.description
                    iconUrl: tile.iconUrl
                    initials: tile.initials
                    toolLabel: section.controller.defaultToolLabel
                    toolPicture: section.controller.defaultToolPicture
                    onOpenRequested: section.controller.openProject(tile.projectId)
                    onDetailsRequested: section.controller.showDetails(tile.projectId)
                }
            }
        }
    }
}
