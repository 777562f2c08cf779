pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.DevSetup

// Picks the project whose tools the section shows, or all projects.
ZDialogCard {
    id: dialog

    required property ProjectFilterDialogController controller
    readonly property string selectedId: controller.selectedId

    objectName: "project_filter_dialog"
    maxWidth: 480
    title: L10n.local_dev_setup_project_filter_title

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_dev_setup_project_filter_title
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitleLarge
        font.weight: Font.ExtraBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    TextField {
        id: search
        objectName: "project_filter_search"
        width: parent.width
        leftPadding: Theme.spacingHugePlus
        focus: true
        placeholderText: L10n.local_dev_setup_project_filter_search_hint
        // A screen reader names the field by its hint, as the eye reads it.
        Accessible.name: L10n.local_dev_setup_project_filter_search_hint
        placeholderTextColor: AppColors.textSecondary
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        onTextChanged: dialog.controller.query = text
        Component.onCompleted: forceActiveFocus()
        background: Rectangle {
            implicitHeight: 40
            radius: Theme.radiusM
            color: AppColors.surfaceMuted
            border.color: search.activeFocus ? AppColors.primary : AppColors.border
        }
        ZIcon {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.search
            size: 18
            color: AppColors.textSecondary
        }
    }
    Flickable {
        // Never shorter than it has been since the dialog opened: a list that shrinks while the
        // user types would move the centred card, and the field under the pointer, each time.
        property real tallest: 0
        readonly property real wanted: Math.min(list.implicitHeight, 360)
        onWantedChanged: tallest = Math.max(tallest, wanted)
        width: parent.width
        height: Math.max(tallest, wanted)
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list
            width: parent.width
            spacing: Theme.spacingM

            ProjectChip {
                objectName: "project_filter_all"
                width: parent.width
                label: L10n.local_dev_setup_project_filter_all
                projectName: ""
                selected: dialog.selectedId === ""
                onClicked: dialog.answer({ projectId: "" })
            }
            Repeater {
                model: dialog.controller.matches
                delegate: ProjectChip {
                    id: chip
                    required property string projectId
                    required property string name
                    required property string slug
                    objectName: "project_filter_" + slug
                    width: list.width
                    label: name
                    projectName: name
                    selected: projectId === dialog.selectedId
                    onClicked: dialog.answer({ projectId: chip.projectId })
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "project_filter_no_results"
                visible: dialog.controller.matches.count === 0
                text: L10n.local_search_no_results
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeM
            }
        }
    }
}
