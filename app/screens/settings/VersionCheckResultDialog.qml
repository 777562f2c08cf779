import QtQuick
import QtQuick.Layouts
import Zevurar
import Zevurar.Common
import Zevurar.Settings

// Whether a newer version exists; with an installer for this computer it installs it here with
// a progress bar, otherwise it opens the download page.
ZDialogCard {
    id: dialog

    required property VersionCheckResultDialogController controller

    objectName: "version_check_result_dialog"
    maxWidth: 480
    title: controller.title
    description: controller.body

    RowLayout {
        width: parent.width
        spacing: Theme.spacingM

        Text {
            textFormat: Text.PlainText
            objectName: "version_dialog_title"
            Layout.fillWidth: true
            text: dialog.controller.title
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ZIconButton {
            objectName: "version_dialog_close"
            iconGlyph: Icons.close
            label: L10n.platform_action_close
            // Beside the Close button of an up-to-date result: the icon says what it closes.
            accessibleName: L10n.platform_action_close + " " + dialog.title
            onClicked: dialog.dismiss()
        }
    }

    Rectangle {
        objectName: "version_dialog_versions"
        width: parent.width
        height: versions.implicitHeight + 24
        radius: Theme.radiusM
        color: AppColors.panel
        border.color: AppColors.border

        Column {
            id: versions
            x: 14
            y: 12
            width: parent.width - 28
            spacing: Theme.spacingM

            VersionRow {
                objectName: "version_dialog_installed"
                width: parent.width
                label: L10n.local_version_check_local_label
                value: dialog.controller.currentVersionLabel
                emphasised: !dialog.controller.updateAvailable
            }
            VersionRow {
                objectName: "version_dialog_latest"
                width: parent.width
                label: L10n.local_version_check_latest_label
                value: dialog.controller.latestVersionLabel
                emphasised: dialog.controller.updateAvailable
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "version_dialog_body"
        width: parent.width
        text: dialog.controller.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.pixelSize: Theme.fontSizeBody
        wrapMode: Text.Wrap
    }

    Column {
        visible: dialog.controller.installStarted
        width: parent.width
        spacing: Theme.spacingM

        ZProgressBar {
            objectName: "version_dialog_progress"
            width: parent.width
            value: dialog.controller.progress
            label: dialog.controller.progressLabel
        }
        Text {
            textFormat: Text.PlainText
            objectName: "version_dialog_progress_label"
            width: parent.width
            text: dialog.controller.progressLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: dialog.controller.failed ? AppColors.danger : AppColors.textSecondary
            font.pixelSize: Theme.fontSizeM
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
    }

    // In reading order, so that Tab goes from left to right; pushed to the right edge while
    // they fit on one line.
    Flow {
        width: parent.width
        spacing: Theme.spacingM
        leftPadding: Math.max(0, width - (dialog.controller.updateAvailable
                                          ? download.implicitWidth + spacing + install.implicitWidth
                                          : done.implicitWidth))

        ZButton {
            id: download
            objectName: "version_dialog_download"
            visible: dialog.controller.updateAvailable
            kind: ZButton.Outlined
            text: L10n.local_update_available_download
            iconGlyph: Icons.openInNew
            enabled: !dialog.controller.installing
            onClicked: dialog.controller.openDownloadPage()
        }
        ZButton {
            id: install
            objectName: "version_dialog_install"
            visible: dialog.controller.updateAvailable
            kind: ZButton.Filled
            text: dialog.controller.installLabel
            iconGlyph: dialog.controller.hasInstaller ? Icons.systemUpdate : Icons.download
            enabled: !dialog.controller.installing
            onClicked: dialog.controller.startUpdateInstall()
        }
        ZButton {
            id: done
            objectName: "version_dialog_done"
            visible: !dialog.controller.updateAvailable
            kind: ZButton.Filled
            text: L10n.platform_action_close
            onClicked: dialog.dismiss()
        }
    }
}
