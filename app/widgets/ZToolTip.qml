import QtQuick
import QtQuick.Templates as T
import Zevurar

// The app's tooltip: inverted against the theme (the primary text colour as its background,
// the page colour as its text), radius 6, small text.
T.ToolTip {
    id: tip

    objectName: "tool_tip"
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 6
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Theme.spacingM
    rightPadding: Theme.spacingM
    topPadding: Theme.spacingXsPlus
    bottomPadding: Theme.spacingXsPlus
    margins: Theme.spacingS
    delay: 600
    // Not on Escape: that key belongs to the dialog the control may sit in.
    closePolicy: T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "tool_tip_text"
        text: tip.text
        color: AppColors.background
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeS
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        objectName: "tool_tip_background"
        radius: Theme.radiusS
        color: AppColors.textPrimary
    }
}
