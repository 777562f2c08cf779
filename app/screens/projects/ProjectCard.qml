pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Projects

// One project: icon, name and description, then "More" (the details) and "Open" (the
// default tool). Hovering lifts the card: a stronger border and a deeper shadow.
Item {
    id: card

    property string name: ""
    property string slug: ""
    property string description: ""
    property string iconUrl: ""
    property string initials: ""
    property string toolLabel: ""
    // The default tool's picture on the open button; the play glyph when there is none.
    property string toolPicture: ""
    property bool hovered: hover.hovered

    signal openRequested()
    signal detailsRequested()

    objectName: "project_card_" + slug
    implicitHeight: 148

    // The shadow: nested outlines, each a little wider and fainter than the last, so that
    // together they fade out in small steps (no blur effects in Qt 6.4). Hovering lifts the
    // card: the outlines spread further and darken.
    Repeater {
        model: 8
        delegate: Rectangle {
            required property int index
            readonly property real spread: (index + 1) * (card.hovered ? 1.5 : 0.75)
            x: -spread
            y: -spread + (card.hovered ? 4 : 2)
            width: card.width + 2 * spread
            height: card.height + 2 * spread
            radius: Theme.radiusXl + spread
            color: AppColors.current.shadow
            opacity: card.hovered ? 0.014 : 0.006
            Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        }
    }
    Rectangle {
        objectName: "project_card_background"
        anchors.fill: parent
        radius: Theme.radiusXl
        color: AppColors.surface
        border.width: 1
        border.color: card.hovered ? AppColors.current.borderStrong : AppColors.border
        Behavior on border.color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
    }
    HoverHandler {
        id: hover
    }

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: Theme.spacingXl

        Row {
            width: parent.width
            spacing: Theme.spacingL
            ProjectIconTile {
                size: 46
                iconUrl: card.iconUrl
                initials: card.initials
            }
            Column {
                width: parent.width - 58
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacingXxs
                Text {
                    textFormat: Text.PlainText
                    objectName: "project_card_name"
                    width: parent.width
                    text: card.name
                    color: AppColors.textPrimary
                    font.family: Theme.textFont
                    font.pixelSize: Theme.fontSizeSubtitle
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.description !== "" ? card.description : " "
                    color: AppColors.textSecondary
                    font.family: Theme.textFont
                    font.pixelSize: Theme.fontSizeM
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        Row {
            width: parent.width
            spacing: Theme.spacingMPlus
            ZButton {
                objectName: "local-project-" + card.slug + "-details"
                width: (parent.width - 10) / 2
                kind: ZButton.Outlined
                iconGlyph: Icons.moreHoriz
                text: L10n.platform_sidebar_section_more
                Accessible.name: L10n.platform_sidebar_section_more + " " + card.name
                onClicked: card.detailsRequested()
            }
            ZButton {
                objectName: "local-project-" + card.slug + "-open"
                width: (parent.width - 10) / 2
                kind: ZButton.Filled
                iconGlyph: Icons.playArrow
                iconSource: card.toolPicture
                text: L10n.local_action_open
                Accessible.name: L10n.local_action_open + " " + card.name
                onClicked: card.openRequested()
            }
        }
    }
}
