import QtQuick
import QtQuick.Layouts
import Zevurar

// A tool dialog's header: the tool's picture and the title, with a close icon at the right.
RowLayout {
    id: header

    required property string picture
    required property string iconName
    required property bool installed
    required property string title
    signal closeClicked()

    spacing: Theme.spacingL

    ToolPicture {
        size: 28
        source: header.picture
        iconName: header.iconName
        tint: header.installed ? AppColors.success : AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tool_dialog_title"
        Layout.fillWidth: true
        text: header.title
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeTitleLarge
        font.weight: Font.ExtraBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    ZIconButton {
        objectName: "tool_dialog_close"
        iconGlyph: Icons.close
        label: L10n.platform_action_close
        onClicked: header.closeClicked()
    }
}
