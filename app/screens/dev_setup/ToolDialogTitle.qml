import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.Common
import Zevurar.DevSetup

// A tool dialog's header: the tool's picture and the title, with a close icon at the right.
RowLayout {
    id: header

    required property ToolDialogController tool
    property string title: tool.name
    // What a screen reader hears for the close icon; a dialog that has a Close button as well
    // names the icon after what it closes.
    property string closeName: L10n.platform_action_close
    signal closeClicked()

    spacing: Theme.spacingL

    ToolPicture {
        size: 28
        source: header.tool.picture
        iconName: header.tool.icon
        tint: header.tool.installed ? AppColors.success : AppColors.textSecondary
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
        accessibleName: header.closeName
        onClicked: header.closeClicked()
    }
}
