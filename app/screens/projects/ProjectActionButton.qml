import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Projects

// A compact action of the project details: a 16-pixel picture (or, without one that loads, the
// icon) and a bold label in a rounded box. Without an action it is dimmed and does not react.
T.AbstractButton {
    id: control

    property string iconGlyph: ""
    // A picture the app carries; the glyph stands in while it is unset or fails to load.
    property string picture: ""
    // Whether that picture loaded (set by the picture itself).
    property bool pictureReady: false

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
        Image {
            objectName: "project_action_picture"
            anchors.verticalCenter: parent.verticalCenter
            visible: control.pictureReady
            width: 16
            height: 16
            sourceSize.width: 32
            sourceSize.height: 32
            fillMode: Image.PreserveAspectFit
            source: control.picture
            onStatusChanged: control.pictureReady = status === Image.Ready
        }
        ZIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !control.pictureReady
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

        ZFocusRing {
            shown: control.visualFocus
            baseRadius: Theme.radiusM
        }
    }
}
