pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zevurar

// Sections, the documentation, projects and organizations, narrowed while the user types; a
// tap on a result closes the dialog with it. The field has no submit action.
ZDialogCard {
    id: dialog

    required property SearchController controller

    objectName: "search_dialog"
    maxWidth: 560
    title: L10n.local_search_title

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_search_title
        color: AppColors.textPrimary
        font.pixelSize: 20
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    TextField {
        id: query
        objectName: "search_query"
        width: parent.width
        height: 44
        focus: true
        leftPadding: 40
        placeholderText: L10n.local_search_hint
        placeholderTextColor: AppColors.textSecondary
        color: AppColors.textPrimary
        font.pixelSize: 14
        Accessible.name: L10n.local_search_hint
        Component.onCompleted: forceActiveFocus()
        onTextChanged: dialog.controller.query = text
        background: Rectangle {
            radius: 8
            color: AppColors.surface
            border.color: query.activeFocus ? AppColors.primary : AppColors.border
        }
        ZIcon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.search
            size: 20
            color: AppColors.textSecondary
        }
    }
    ListView {
        id: list
        objectName: "search_results"
        visible: count > 0
        width: parent.width
        height: Math.min(320, contentHeight)
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.controller.rows
        delegate: Rectangle {
            id: row
            required property var modelData
            objectName: "search_result_" + modelData.key
            width: list.width
            height: 60
            radius: 8
            color: area.containsMouse ? AppColors.surfaceMuted : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: modelData.title
            Accessible.description: modelData.subtitle
            Accessible.onPressAction: dialog.answer(row.modelData.index)

            Item {
                id: leading
                x: 8
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
                OrganizationLogo {
                    visible: row.modelData.kind === "organization"
                    size: 36
                    source: row.modelData.iconSource
                }
                ProjectIconTile {
                    visible: row.modelData.kind === "project"
                    size: 36
                    iconUrl: row.modelData.iconSource
                    initials: row.modelData.initials
                }
                Rectangle {
                    visible: row.modelData.kind === "icon"
                    anchors.fill: parent
                    radius: 8
                    color: AppColors.primarySoft
                    ZIcon {
                        anchors.centerIn: parent
                        text: Icons[row.modelData.icon]
                        size: 20
                        color: AppColors.primary
                    }
                }
            }
            Column {
                x: leading.x + leading.width + 12
                width: parent.width - x - 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.modelData.title
                    color: AppColors.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.modelData.subtitle
                    color: AppColors.textSecondary
                    font.pixelSize: 12
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: dialog.answer(row.modelData.index)
            }
        }
    }
    Rectangle {
        objectName: "search_no_results"
        visible: list.count === 0
        width: parent.width
        height: 56
        radius: 8
        color: AppColors.panel
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: L10n.local_search_no_results
            color: AppColors.textSecondary
            font.pixelSize: 14
        }
    }
}
