import QtQuick
import Zevurar
import Zevurar.DevSetup

// A heading inside a tool dialog.
Text {
    textFormat: Text.PlainText
    color: AppColors.textSecondary
    font.pixelSize: Theme.fontSizeS
    font.weight: Font.ExtraBold
    font.letterSpacing: 0.6
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
