import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zevurar

// Opens the search: a search field look-alike with the shortcut's key cap, or a square button
// when compact.
T.AbstractButton {
    id: control

    property bool compact: false
    readonly property string shortcutLabel: Qt.platform.os === "osx" || Qt.platform.os === "ios" ? "⌘K" : "Ctrl+K"

    objectName: "sidebar-search"
    implicitHeight: compact ? 48 : 40
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: L10n.platform_sidebar_search_hint
    Accessible.onPressAction: control.clicked()
    ToolTip.visible: compact && hovered
    ToolTip.text: L10n.platform_sidebar_search_hint + " (" + control.shortcutLabel + ")"
    ToolTip.delay: 400

    background: Rectangle {
        x: control.compact ? (control.width - 48) / 2 : 0
        width: control.compact ? 48 : control.width
        radius: 8
        color: control.compact ? (control.hovered ? AppColors.surfaceMuted : "transparent") : AppColors.surface
        border.width: control.compact ? 0 : 1
        border.color: AppColors.border
    }
    contentItem: Item {
        ZIcon {
            id: icon
            x: control.compact ? (parent.width - width) / 2 : 12
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.search
            size: 20
            color: AppColors.textSecondary
        }
        Text {
            visible: !control.compact
            x: icon.x + icon.width + 8
            width: keyCap.x - x - 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.platform_sidebar_search_hint
            color: AppColors.textSecondary
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Rectangle {
            id: keyCap
            objectName: "search_shortcut_badge"
            visible: !control.compact
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: capText.implicitWidth + 12
            height: 22
            radius: 5
            color: AppColors.surfaceMuted
            border.color: AppColors.border
            Text {
                id: capText
                objectName: "search_shortcut_label"
                anchors.centerIn: parent
                text: control.shortcutLabel
                color: AppColors.textSecondary
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
        }
    }
}
