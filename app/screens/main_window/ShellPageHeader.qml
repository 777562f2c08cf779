import QtQuick
import Zevurar
import Zevurar.MainWindow

// The section title, the downloads button and the help button.
Rectangle {
    id: header

    required property MainScaffoldController controller

    objectName: "shell_page_header"
    height: 72
    color: AppColors.background

    Text {
        textFormat: Text.PlainText
        objectName: "shell-page-title"
        x: 32
        width: downloads.x - x - 16
        anchors.verticalCenter: parent.verticalCenter
        text: header.controller.sectionTitle
        color: AppColors.textPrimary
        font.pixelSize: Theme.fontSizeHeadline
        font.weight: Font.ExtraBold
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    DownloadsToolbarButton {
        id: downloads
        anchors.right: help.left
        anchors.rightMargin: Theme.spacingL
        anchors.verticalCenter: parent.verticalCenter
        activeCount: header.controller.activeInstallCount
        hasFailedTasks: header.controller.hasFailedInstallTasks
        onClicked: header.controller.openDownloads()
    }
    ZButton {
        id: help
        objectName: "shell_help"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingHuge
        anchors.verticalCenter: parent.verticalCenter
        height: 40
        kind: ZButton.Outlined
        iconGlyph: Icons.helpOutline
        text: L10n.platform_nav_help
        onClicked: header.controller.openHelp()
    }
}
