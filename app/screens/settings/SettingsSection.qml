import QtQuick
import Zevurar
import Zevurar.Common
import Zevurar.Settings

// The main window's settings section: the settings pane full width in a vertical scroll view.
// Sign-out, the organization switch and a new workspace root go through the main window.
Flickable {
    id: section

    required property MainWindowScaffold window
    readonly property SettingsController controller: SettingsController {
        window: section.window
    }

    objectName: "workspace_settings_scroll"
    contentHeight: content.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    SettingsContent {
        id: content
        x: 32
        y: 8
        width: section.width - 64
        controller: section.controller
    }
}
