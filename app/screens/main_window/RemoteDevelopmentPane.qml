import QtQuick
import Zevurar

// The remote development section as the main window shows it, with its controller reaching the
// window through the remote host adapter. A file of its own: the frame loads it by source, so
// the section's component is not bound to the frame's creation context.
RemoteDevelopmentSection {
    id: pane

    required property MainScaffoldController scaffold

    controller: RemoteDevelopmentSectionController {
        host: MainScaffoldRemoteHost {
            scaffold: pane.scaffold
        }
    }
}
