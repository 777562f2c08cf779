import QtQuick
import QtQuick.Templates as T
import Zevurar

// A compact action of the project details: a 16-pixel icon and a bold label in a rounded box.
// Without an action it is dimmed and does not react.
T.AbstractButton {
    id: control

    property string iconGlyph: ""

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 36
    hoverEnabled: enabled
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()

    leftPadding: Theme.spacingL
    rightPadding: Theme.spacingL
    contentItem: Row {
        spacing: Theme.spacingM
        ZIcon {
            anchors.verticalCenter: parent.verticalCenter
            text: control.iconGlyph
            size: 16
            color: control.enabled ? AppColors.primary : AppColors.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            color: control.enabled ? AppColors.textPrimary : AppColors.textSecondary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeM
            font.weight: Font.Bold
        }
    }
    background: Rectangle {
        radius: Theme.radiusM
        color: AppColors.panel
        border.width: 1
        border.color: control.hovered ? AppColors.current.borderStrong : AppColors.border
    }
}
