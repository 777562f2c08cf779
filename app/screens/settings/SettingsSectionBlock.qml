import QtQuick
import Zevurar
import Zevurar.Settings

// A settings block: a small bold title over its rows, in a rounded panel. With an identifier
// the block is one accessibility container that carries it.
Column {
    id: block

    property string title: ""
    property string identifier: ""
    default property alias rows: panel.data

    spacing: Theme.spacingM
    objectName: identifier
    Accessible.role: identifier !== "" ? Accessible.Grouping : Accessible.NoRole
    Accessible.name: title

    Text {
        textFormat: Text.PlainText
        text: block.title
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeS
        font.weight: Font.Bold
        font.letterSpacing: 0.4
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        width: block.width
        height: panel.implicitHeight + 8
        radius: Theme.radiusMPlus
        color: AppColors.surface
        border.color: AppColors.border
        Column {
            id: panel
            y: 4
            width: parent.width
        }
    }
}
