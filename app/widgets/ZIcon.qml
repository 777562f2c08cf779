import QtQuick
import Zevurar

// One glyph of the icon font (name it through Icons). Decoration only: the control that holds
// it says what it means to a screen reader.
Text {
    textFormat: Text.PlainText
    property real size: 20

    font.family: Theme.iconFont
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
