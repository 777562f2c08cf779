pragma ComponentBehavior: Bound

import QtQuick
import Zevurar

// The frame of the selected section. The projects section lists the snapshot's projects or
// says why there are none; the sections whose views arrive later show their loading state.
Flickable {
    id: frame

    required property MainScaffoldController controller
    readonly property int section: controller.section

    objectName: "section_frame"
    contentHeight: content.implicitHeight + 64
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: content
        x: 32
        y: 8
        width: frame.width - 64
        spacing: 12

        // Projects ----------------------------------------------------------------------------
        EmptyState {
            objectName: "projects_empty_no_organization"
            visible: frame.section === 0 && !frame.controller.hasOrganization
            width: parent.width
            title: L10n.local_empty_no_organization_title
            body: L10n.local_empty_no_organization_body
        }
        EmptyState {
            objectName: "projects_empty"
            visible: frame.section === 0 && frame.controller.hasOrganization && frame.controller.projectCount === 0
            width: parent.width
            title: L10n.local_empty_no_projects_title
            body: L10n.local_empty_no_projects_body
        }
        Repeater {
            model: frame.section === 0 ? frame.controller.projects : []
            delegate: Rectangle {
                id: card
                required property var modelData
                objectName: "project_card_" + modelData.slug
                width: content.width
                height: 64
                radius: 10
                color: AppColors.surface
                border.color: AppColors.border
                ZIcon {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: Icons.folder
                    size: 24
                    color: AppColors.primary
                }
                Column {
                    x: 60
                    width: parent.width - 80
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: card.modelData.name
                        color: AppColors.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: card.modelData.slug
                        color: AppColors.textSecondary
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // Sections still to come: their loading state.
        ShimmerScope {
            id: shimmer
            objectName: "section_loading"
            visible: frame.section !== 0
            width: parent.width
            height: 3 * 84
            Column {
                width: parent.width
                spacing: 12
                Repeater {
                    model: 3
                    delegate: ShimmerBox {
                        scope: shimmer
                        width: content.width
                        height: 72
                        radius: 10
                    }
                }
            }
        }
    }
}
