import QtQuick
import Zevurar
import Zevurar.Projects

// A captioned group of project actions that wrap onto further rows.
Column {
    id: group

    property string caption: ""
    default property alias actions: flow.data

    spacing: Theme.spacingM

    Text {
        textFormat: Text.PlainText
        text: group.caption
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeS
        font.weight: Font.Bold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.6
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Flow {
        id: flow
        width: group.width
        spacing: Theme.spacingM
    }
}
