import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.DevSetup

// The project filter of the section's header: "Filter" without a project; with one, its tile
// and name on the primary tint, followed by a button that clears it.
Row {
    id: filter

    required property DevSetupController controller
    readonly property bool active: controller.filterActive

    spacing: Theme.spacingXs

    T.AbstractButton {
        id: button
        objectName: "dev_setup_filter_button"
        width: Math.min(240, inner.implicitWidth + 24)
        height: 36
        Accessible.role: Accessible.Button
        // With a filter set the button shows the project alone; a screen reader hears what it is.
        Accessible.name: filter.active ? L10n.local_dev_setup_project_filter_button + " " + filter.controller.filterProjectName
                                       : L10n.local_dev_setup_project_filter_button
        Accessible.selectable: true
        Accessible.selected: filter.active
        Accessible.onPressAction: filter.controller.openProjectFilter()
        onClicked: filter.controller.openProjectFilter()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        background: Rectangle {
            radius: Theme.radiusS
            color: filter.active ? AppColors.primarySoft : "transparent"
            border.color: filter.active ? AppColors.primary : AppColors.border
            ZFocusRing {
                shown: button.visualFocus
                baseRadius: Theme.radiusS
            }
        }
        Row {
            id: inner
            anchors.centerIn: parent
            spacing: Theme.spacingS
            ZIcon {
                visible: !filter.active
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.filterList
                size: 18
                color: AppColors.textSecondary
            }
            ProjectInitialTile {
                visible: filter.active
                anchors.verticalCenter: parent.verticalCenter
                name: filter.controller.filterProjectName
                size: 18
            }
            Text {
                textFormat: Text.PlainText
                objectName: "dev_setup_filter_label"
                anchors.verticalCenter: parent.verticalCenter
                width: filter.active ? Math.min(140, implicitWidth) : implicitWidth
                text: filter.active ? filter.controller.filterProjectName : L10n.local_dev_setup_project_filter_button
                color: filter.active ? AppColors.textPrimary : AppColors.textSecondary
                font.pixelSize: Theme.fontSizeM
                font.weight: filter.active ? Font.ExtraBold : Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ZIcon {
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.expandMore
                size: 18
                color: filter.active ? AppColors.textPrimary : AppColors.textSecondary
            }
        }
    }
    ZIconButton {
        objectName: "dev_setup_filter_clear"
        visible: filter.active
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 28
        implicitHeight: 28
        iconGlyph: Icons.close
        label: L10n.local_dev_setup_project_filter_clear
        onClicked: filter.controller.clearProjectFilter()
    }
}
