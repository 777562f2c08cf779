import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Queue

// Waiting for Docker Desktop: closed by the operation that opened it once Docker is ready, or
// by the user.
ZDialogCard {
    id: dialog

    required property DockerDesktopConfirmDialogController controller

    objectName: "docker_desktop_confirm_dialog"
    maxWidth: 480
    title: L10n.local_docker_desktop_confirm_title
    description: L10n.local_docker_desktop_confirm_body

    Connections {
        target: dialog.controller
        function onCloseRequested() { dialog.dismiss() }
    }

    Row {
        width: parent.width
        Text {
            textFormat: Text.PlainText
            width: parent.width - 36
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.local_docker_desktop_confirm_title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
    DockerDesktopWaitingContent {
        width: parent.width
        showTitle: false
        onOpenRequested: dialog.controller.revealDockerDesktop()
    }
}
