import QtQuick

// Wraps a screen's content for end-to-end tools and shows it unchanged: no look, semantics or
// behaviour of its own, the size of its one child.
Item {
    id: anchor
    default property Item content
    implicitWidth: content ? content.implicitWidth : 0
    implicitHeight: content ? content.implicitHeight : 0
    onContentChanged: {
        if (!content)
            return
        content.parent = anchor
        content.anchors.fill = anchor
    }
}
