pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.Common
import Zevurar.MainWindow

// Choose the organization whose projects the window shows; the search narrows the list by
// name, slug or role.
ZDialogCard {
    id: dialog

    required property OrganizationSwitcherController controller

    objectName: "organization_switcher_dialog"
    maxWidth: 560
    title: L10n.platform_tooltip_switch_org

    Row {
        width: parent.width
        Text {
            textFormat: Text.PlainText
            width: parent.width - close.width
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.platform_tooltip_switch_org
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            id: close
            objectName: "organization_switcher_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
    TextField {
        id: search
        objectName: "organization_switcher_search"
        width: parent.width
        height: 44
        focus: true
        leftPadding: Theme.spacingPage
        placeholderText: L10n.local_search_hint
        // A screen reader names the field by its hint, as the eye reads it.
        Accessible.name: L10n.local_search_hint
        placeholderTextColor: AppColors.textSecondary
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        Component.onCompleted: forceActiveFocus()
        onTextChanged: dialog.controller.query = text
        // Down arrow goes from the field into the list.
        Keys.onDownPressed: (event) => { event.accepted = list.focusRow(0) }
        background: Rectangle {
            radius: Theme.radiusM
            color: AppColors.surface
            border.color: search.activeFocus ? AppColors.primary : AppColors.border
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
        objectName: "organization_switcher_list"
        visible: count > 0
        width: parent.width
        height: Math.min(360, contentHeight)
        clip: true
        spacing: Theme.spacingM
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.controller.rows

        // Moves the keyboard focus to a row, scrolling it into view; false when there is none.
        function focusRow(index: int): bool {
            if (index < 0 || index >= count)
                return false
            currentIndex = index
            positionViewAtIndex(index, ListView.Contain)
            if (currentItem)
                currentItem.forceActiveFocus(Qt.TabFocusReason)
            return currentItem !== null
        }

        // Rows are reached by Tab and by the arrow keys; Enter or Space chooses one.
        delegate: Rectangle {
            id: row
            required property string organizationId
            required property string name
            required property string line
            required property string logoSource
            required property bool selected
            required property int index
            objectName: "organization_row_" + organizationId
            width: list.width
            height: 64
            radius: Theme.radiusMPlus
            color: selected ? AppColors.primarySoft : (area.containsMouse || activeFocus ? AppColors.surfaceMuted : AppColors.panel)
            border.color: selected ? AppColors.primary : AppColors.border
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: name
            Accessible.description: line
            // The organization in use is reported as the checked one.
            Accessible.checkable: true
            Accessible.checked: selected
            Accessible.onPressAction: dialog.answer(row.organizationId)
            Keys.onReturnPressed: dialog.answer(row.organizationId)
            Keys.onEnterPressed: dialog.answer(row.organizationId)
            Keys.onSpacePressed: dialog.answer(row.organizationId)
            Keys.onDownPressed: list.focusRow(row.index + 1)
            Keys.onUpPressed: {
                if (!list.focusRow(row.index - 1))
                    search.forceActiveFocus(Qt.TabFocusReason)
            }
            onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(row.index, ListView.Contain)

            ZFocusRing {
                shown: row.activeFocus
                offset: -2
                baseRadius: 10
            }

            OrganizationLogo {
                id: logo
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                size: 40
                source: row.logoSource
            }
            Column {
                x: logo.x + logo.width + 12
                width: parent.width - x - (check.visible ? 44 : 12)
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.name
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBody
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.line
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeS
                    elide: Text.ElideRight
                }
            }
            ZIcon {
                id: check
                visible: row.selected
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacingL
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.checkCircle
                size: 22
                color: AppColors.primary
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: dialog.answer(row.organizationId)
            }
        }
    }
    Rectangle {
        objectName: "organization_switcher_no_results"
        visible: list.count === 0
        width: parent.width
        height: 56
        radius: Theme.radiusM
        color: AppColors.panel
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: L10n.local_search_no_results
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeBody
        }
    }
}
