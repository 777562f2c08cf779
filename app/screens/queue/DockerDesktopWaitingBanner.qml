import QtQuick
import Zevurar
import Zevurar.Queue

// Inline notice while an operation waits for Docker Desktop, with its open button.
Rectangle {
    id: banner

    signal openRequested()

    objectName: "docker_desktop_waiting_banner"
    implicitHeight: column.implicitHeight + 28
    radius: Theme.radiusM
    color: Qt.rgba(AppColors.primary.r, AppColors.primary.g, AppColors.primary.b, 0.10)
    border.color: Qt.rgba(AppColors.primary.r, AppColors.primary.g, AppColors.primary.b, 0.35)

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: Theme.spacingMPlus
        DockerDesktopWaitingContent {
            width: parent.width
            onOpenRequested: banner.openRequested()
        }
    }
}
