import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.MainWindow

// The selected section's pane: a busy indicator until the first snapshot, the load-failure
// panel when it failed, else the section with a thin bar over its top while a visible reload runs.
Item {
    id: pane

    required property MainScaffoldController controller
    readonly property WorkspaceSnapshotNotifier workspace: controller.workspace
    readonly property int shows: controller.paneState

    objectName: "workspace_pane"
    clip: true

    ZSpinner {
        objectName: "workspace_busy"
        label: L10n.local_startup_preparing
        anchors.centerIn: parent
        visible: pane.shows === MainScaffoldController.Busy
        color: AppColors.primary
    }
    WorkspaceLoadFailedPanel {
        anchors.centerIn: parent
        width: Math.min(560, parent.width - 64)
        visible: pane.shows === MainScaffoldController.LoadFailed
        errorText: pane.workspace.errorText
        reloading: pane.controller.organizationsReloading
        onReload: pane.controller.reloadWorkspace()
        onLogout: pane.controller.logout()
    }
    SectionFrame {
        anchors.fill: parent
        visible: pane.shows === MainScaffoldController.SectionShown
        controller: pane.controller
    }
    // The settings section, made each time it is shown; off the accessibility tree otherwise,
    // where it would be an empty pane named "Settings" in every section.
    Loader {
        anchors.fill: parent
        active: pane.shows === MainScaffoldController.SettingsShown
        visible: active
        Accessible.role: Accessible.Pane
        Accessible.name: L10n.local_tab_settings
        onActiveChanged: if (active) setSource("../Settings/SettingsSection.qml", { window: pane.controller })
        Component.onCompleted: if (active) setSource("../Settings/SettingsSection.qml", { window: pane.controller })
    }
    ZProgressBar {
        objectName: "workspace_refresh_bar"
        visible: pane.workspace.isRefreshing && !pane.workspace.isQuietRefresh && pane.workspace.hasSnapshot
        width: parent.width
        height: 3
        value: -1
        label: L10n.local_action_reload
    }
}
