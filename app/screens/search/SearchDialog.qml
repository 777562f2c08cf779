pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.Search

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
        font.pixelSize: Theme.fontSizeTitle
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
        leftPadding: Theme.spacingPage
        placeholderText: L10n.local_search_hint
        placeholderTextColor: AppColors.textSecondary
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        Accessible.name: L10n.local_search_hint
        Component.onCompleted: forceActiveFocus()
        onTextChanged: dialog.controller.query = text
        // Down arrow goes from the field into the results.
        Keys.onDownPressed: (event) => { event.accepted = list.focusRow(0) }
        background: Rectangle {
            radius: Theme.radiusM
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
    // The results never get shorter while the dialog is open: a list that shrinks as the user
    // types would move the centred card, and the field under the pointer, with each letter.
    Item {
        id: resultsBox
        property real tallest: 0
        readonly property real wanted: list.count > 0 ? Math.min(320, list.contentHeight) : noResults.height
        onWantedChanged: tallest = Math.max(tallest, wanted)
        width: parent.width
        height: Math.max(tallest, wanted)

        ListView {
            id: list
            objectName: "search_results"
            visible: count > 0
            width: parent.width
            height: Math.min(320, contentHeight)
            clip: true
            spacing: Theme.spacingXs
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.controller.rows

            // Moves the keyboard focus to a result, scrolling it into view; false when there is none.
            function focusRow(index: int): bool {
                if (index < 0 || index >= count)
                    return false
                currentIndex = index
                positionViewAtIndex(index, ListView.Contain)
                if (currentItem)
                    currentItem.forceActiveFocus(Qt.TabFocusReason)
                return currentItem !== null
            }

            // Results are reached by Tab and by the arrow keys; Enter or Space chooses one.
            delegate: Rectangle {
                id: row
                required property int targetIndex
                required property string title
                required property string subtitle
                required property int kind
                required property string iconSource
                required property string icon
                required property string initials
                required property string resultKey
                required property int index
                objectName: "search_result_" + resultKey
                width: list.width
                height: 60
                radius: Theme.radiusM
                color: area.containsMouse || activeFocus ? AppColors.surfaceMuted : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: title
                Accessible.description: subtitle
                Accessible.onPressAction: dialog.answer(row.targetIndex)
                Keys.onReturnPressed: dialog.answer(row.targetIndex)
                Keys.onEnterPressed: dialog.answer(row.targetIndex)
                Keys.onSpacePressed: dialog.answer(row.targetIndex)
                Keys.onDownPressed: list.focusRow(row.index + 1)
                Keys.onUpPressed: {
                    if (!list.focusRow(row.index - 1))
                        query.forceActiveFocus(Qt.TabFocusReason)
                }
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(row.index, ListView.Contain)

                ZFocusRing {
                    shown: row.activeFocus
                    offset: -2
                    baseRadius: 8
                }

                Item {
                    id: leading
                    x: 8
                    width: 36
                    height: 36
                    anchors.verticalCenter: parent.verticalCenter
                    OrganizationLogo {
                        visible: row.kind === SearchResultKind.Organization
                        size: 36
                        source: row.iconSource
                    }
                    ProjectIconTile {
                        visible: row.kind === SearchResultKind.Project
                        size: 36
                        iconUrl: row.iconSource
                        initials: row.initials
                    }
                    Rectangle {
                        visible: row.kind === SearchResultKind.Icon
                        anchors.fill: parent
                        radius: Theme.radiusM
                        color: AppColors.primarySoft
                        ZIcon {
                            anchors.centerIn: parent
                            text: Icons[row.icon]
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
                        text: row.title
                        color: AppColors.textPrimary
                        font.pixelSize: Theme.fontSizeBody
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: row.subtitle
                        color: AppColors.textSecondary
                        font.pixelSize: Theme.fontSizeS
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: dialog.answer(row.targetIndex)
                }
            }
        }
        Rectangle {
            id: noResults
            objectName: "search_no_results"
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
}
