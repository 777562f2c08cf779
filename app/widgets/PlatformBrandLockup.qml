import QtQuick
import Zevurar

// The brand image for the theme's brightness at `imageHeight`, centred; with `showCaption`
// the word "Wendmark" below it in small, widely spaced bold letters.
Column {
    id: lockup

    property bool showCaption: false
    property real imageHeight: 36

    spacing: Theme.spacingMPlus

    Image {
        objectName: "brand_image"
        anchors.horizontalCenter: parent.horizontalCenter
        height: lockup.imageHeight
        width: lockup.imageHeight * 200 / 48
        sourceSize.height: lockup.imageHeight * 2
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: AppColors.dark ? "qrc:/Zevurar/assets/branding/wendmark_lockup_on_dark.svg"
                               : "qrc:/Zevurar/assets/branding/wendmark_lockup_on_light.svg"
        Accessible.role: Accessible.Graphic
        Accessible.name: "Wendmark"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "brand_caption"
        visible: lockup.showCaption
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Wendmark"
        color: AppColors.current.textMuted
        font.pixelSize: Theme.fontSizeXs
        font.weight: Font.Bold
        font.letterSpacing: 2.4
        font.capitalization: Font.AllUppercase
        Accessible.ignored: true
    }
}
