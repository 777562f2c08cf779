pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Remote

// The remote development section: without projects an empty state; while off the panel that
// switches it on (with the network access choice); while on the control card and one card per
// project. Everything it shows comes from its controller.
Item {
    id: section

    required property RemoteDevelopmentSectionController controller
    // The window's height sizes the boxes the empty state and the off panel are centred in.
    readonly property real windowHeight: Window.height > 0 ? Window.height : 800

    objectName: "remote_development_section"
    implicitHeight: !controller.hasProjects ? emptyBox.height
                  : controller.shownAsOn ? onColumn.implicitHeight : disabledBox.height

    // No projects ---------------------------------------------------------------------------
    Item {
        id: emptyBox
        objectName: "remote_development_empty"
        visible: !section.controller.hasProjects
        width: parent.width
        height: Math.max(280, Math.min(560, section.windowHeight - 220))

        Column {
            anchors.centerIn: parent
            width: Math.min(420, parent.width)
            spacing: Theme.spacingL

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                radius: height / 2
                color: AppColors.primarySoft
                ZIcon {
                    anchors.centerIn: parent
                    text: Icons.devices
                    size: 44
                    color: AppColors.primary
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "remote_development_empty_title"
                width: parent.width
                text: L10n.local_empty_no_projects_title
                color: AppColors.textPrimary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: L10n.local_empty_remote_development_no_projects_body
                color: AppColors.textSecondary
                font.family: Theme.textFont
                font.pixelSize: Theme.fontSizeBody
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                width: 1
                height: 4
            }
            ZButton {
                objectName: "remote_development_create_project"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.local_empty_no_projects_cta
                iconGlyph: Icons.openInNew
                onClicked: section.controller.createProject()
            }
        }
    }

    // Off -----------------------------------------------------------------------------------
    Item {
        id: disabledBox
        visible: section.controller.hasProjects && !section.controller.shownAsOn
        width: parent.width
        height: Math.min(section.windowHeight, Math.max(420, section.windowHeight - 148))

        RemoteDevelopmentDisabledState {
            anchors.centerIn: parent
            width: Math.min(520, parent.width)
            controller: section.controller
        }
    }

    // On ------------------------------------------------------------------------------------
    Column {
        id: onColumn
        visible: section.controller.hasProjects && section.controller.shownAsOn
        width: parent.width
        spacing: Theme.spacingXl

        RemoteDevelopmentControlCard {
            width: parent.width
            controller: section.controller
        }
        RemoteProjectGrid {
            width: parent.width
            controller: section.controller
        }
    }
}
