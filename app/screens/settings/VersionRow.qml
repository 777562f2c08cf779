import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.Settings

// One line of the version box: the label on two parts of the width, the value on three,
// aligned to the end and bolder when emphasised.
RowLayout {
    id: row

    property string label: ""
    property string value: ""
    property bool emphasised: false

    spacing: Theme.spacingL
    // One line for a screen reader: the label, then the version.
    Accessible.role: Accessible.StaticText
    Accessible.name: label
    Accessible.description: value

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.preferredWidth: 2
        text: row.label
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        elide: Text.ElideRight
    }
    Text {
        textFormat: Text.PlainText
        objectName: "version_row_value"
        Layout.fillWidth: true
        Layout.preferredWidth: 3
        text: row.value
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeBody
        font.weight: row.emphasised ? Font.Bold : Font.Normal
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideLeft
    }
}
