import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zevurar
import Zevurar.MainWindow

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
        radius: Theme.radiusM
        color: control.compact ? (control.hovered ? AppColors.surfaceMuted : "transparent") : AppColors.surface
        border.width: control.compact ? 0 : 1
        border.color: AppColors.border

        ZFocusRing {
            shown: control.visualFocus
            baseRadius: Theme.radiusM
        }
    }
    contentItem: RowLayout {
        spacing: Theme.spacingM
        ZIcon {
            Layout.leftMargin: control.compact ? (control.width - 20) / 2 : 12
            text: Icons.search
            size: 20
            color: AppColors.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            visible: !control.compact
            Layout.fillWidth: true
            text: L10n.platform_sidebar_search_hint
            color: AppColors.textSecondary
            font.pixelSize: Theme.fontSizeM
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "search_shortcut_badge"
            visible: !control.compact
            Layout.rightMargin: Theme.spacingM
            implicitWidth: 52
            implicitHeight: 22
            radius: Theme.radiusXs
            color: AppColors.surfaceMuted
            border.color: AppColors.border
            Text {
                textFormat: Text.PlainText
                objectName: "search_shortcut_label"
                anchors.centerIn: parent
                text: control.shortcutLabel
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeXs
                font.weight: Font.DemiBold
            }
        }
        Item { visible: control.compact; Layout.fillWidth: true }
    }
}
