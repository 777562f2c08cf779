import QtQuick
import Zevurar
import Zevurar.MainWindow

// Sidebar on the left (72 wide below 880 px, else 272), the page header above the pane of the
// selected section. Ctrl+K and Cmd+K open the search, without a click first.
FocusScope {
    id: layout

    required property MainScaffoldController controller
    readonly property bool compact: width < 880

    objectName: "main_layout"
    focus: true
    Component.onCompleted: forceActiveFocus()

    Shortcut {
        sequences: ["Ctrl+K", "Meta+K"]
        autoRepeat: true
        context: Qt.WindowShortcut
        // An open dialog is modal for the keyboard too: search would stack on top of it.
        enabled: Dialogs.openCount === 0
        // With nothing focused, the search field's button stands for the shortcut: the focus
        // goes back to it when the search closes, and Tab goes on from there.
        onActivated: {
            const focused = layout.Window.activeFocusItem
            if (!focused || !focused.activeFocusOnTab)
                sidebar.focusSearch()
            layout.controller.openSearch()
        }
    }

    AppSidebar {
        id: sidebar
        width: layout.compact ? 72 : 272
        height: parent.height
        controller: layout.controller
        compact: layout.compact
    }
    ShellPageHeader {
        id: header
        x: sidebar.width
        width: parent.width - sidebar.width
        controller: layout.controller
    }
    WorkspacePane {
        x: sidebar.width
        y: header.height
        width: parent.width - sidebar.width
        height: parent.height - header.height
        controller: layout.controller
        layer.enabled: false
    }
}
