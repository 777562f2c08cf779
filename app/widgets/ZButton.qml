import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zevurar

// The app's button in three kinds, as the theme's component table dresses them: `Filled`
// (primary background), `Outlined` (surface with a border) and `Text`. Radius 6. With
// `busy` a small spinner takes the icon's place. Screen readers hear the label as a button.
// Focus from the keyboard shows a ring; Space and Enter press it.
T.Button {
    id: control

    enum Kind { Filled, Outlined, Text }

    property int kind: ZButton.Filled
    property string iconGlyph: ""
    // A picture in the icon's place (18 pixels, drawn as it is); the glyph stands in while it is
    // unset or cannot be loaded.
    property string iconSource: ""
    // Whether that picture loaded (set by the picture itself).
    property bool iconSourceReady: false
    property bool busy: false
    // The colour of a filled button's background and of a text button's label (danger actions).
    property color accentColor: AppColors.primary

    // Label and icon colour; a filled button that must read white on any theme sets it.
    property color foreground: kind === ZButton.Filled ? AppColors.onPrimary
                             : kind === ZButton.Outlined ? AppColors.textPrimary : control.accentColor

    // Measured from the label's own width, never from the laid-out row: the row cuts the label
    // to the button's width, which would feed back into the button's width.
    readonly property real decorationWidth: (busy || iconGlyph !== "" || iconSource !== "" ? 28 : 0) + 16
    implicitWidth: Math.max(64, Math.ceil(labelMetrics.advanceWidth) + decorationWidth + leftPadding + rightPadding)
    implicitHeight: 44
    leftPadding: kind === ZButton.Text ? Theme.spacingL : Theme.spacingXxl
    rightPadding: leftPadding
    font.family: Theme.textFont
    font.pixelSize: Theme.fontSizeBody
    font.weight: Font.DemiBold
    hoverEnabled: true
    opacity: enabled ? 1 : 0.55

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()

    TextMetrics {
        id: labelMetrics
        font: control.font
        text: control.text
    }

    // Spacers on both sides centre the icon and the label.
    contentItem: RowLayout {
        spacing: Theme.spacingM

        Item { Layout.fillWidth: true }
        ZSpinner {
            visible: control.busy
            label: control.text
            size: 18
            lineWidth: 2
            color: control.foreground
        }
        Image {
            objectName: "z_button_picture"
            visible: !control.busy && control.iconSourceReady
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            sourceSize.width: 36
            sourceSize.height: 36
            fillMode: Image.PreserveAspectFit
            source: control.iconSource
            onStatusChanged: control.iconSourceReady = status === Image.Ready
        }
        ZIcon {
            visible: !control.busy && control.iconGlyph !== "" && !control.iconSourceReady
            text: control.iconGlyph
            size: 20
            color: control.foreground
        }
        Text {
            textFormat: Text.PlainText
            Layout.maximumWidth: Math.max(0, control.availableWidth - control.decorationWidth)
            text: control.text
            font: control.font
            color: control.foreground
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.kind === ZButton.Filled ? control.accentColor
             : control.kind === ZButton.Outlined ? AppColors.surface : "transparent"
        border.width: control.kind === ZButton.Outlined ? 1 : 0
        border.color: AppColors.border

        ZFocusRing {
            shown: control.visualFocus
            baseRadius: Theme.buttonRadius
            offset: control.kind === ZButton.Filled ? 4 : 3
            ringColor: control.kind === ZButton.Filled ? AppColors.textPrimary : AppColors.primary
        }

        // Hover and press tint the button in its foreground colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foreground
            opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0
        }
    }
}
