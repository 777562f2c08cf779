import QtQuick
import Zevurar
import Zevurar.Queue

// Title, explanation, an indeterminate bar and the open button: shared by the Docker Desktop
// dialog and its inline banner.
Column {
    id: content

    property bool showTitle: true

    signal openRequested()

    spacing: Theme.spacingMPlus

    Text {
        textFormat: Text.PlainText
        visible: content.showTitle
        width: parent.width
        text: L10n.local_docker_desktop_confirm_title
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textPrimary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeBodyLarge
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: L10n.local_docker_desktop_confirm_body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeM
        wrapMode: Text.Wrap
    }
    ZProgressBar {
        width: parent.width
        value: -1
        label: L10n.local_docker_desktop_confirm_title
    }
    ZButton {
        kind: ZButton.Filled
        iconGlyph: Icons.openInNew
        text: L10n.local_docker_desktop_confirm_open
        onClicked: content.openRequested()
    }
}
