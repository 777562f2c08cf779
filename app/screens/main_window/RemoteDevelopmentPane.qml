import QtQuick
import Zevurar
import Zevurar.MainWindow
import Zevurar.Remote

// The remote development section as the main window shows it; its controller reaches the window
// through a host adapter it makes itself. A file of its own: the frame loads it by source, so
// the section's component is not bound to the frame's creation context.
RemoteDevelopmentSection {
    id: pane

    required property MainScaffoldController scaffold

    controller: RemoteDevelopmentSectionController {
        scaffold: pane.scaffold
    }
}
