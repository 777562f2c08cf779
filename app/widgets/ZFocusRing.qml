import QtQuick
import Zevurar

// The keyboard focus mark of a control: a ring in the primary colour around it, `offset`
// outside its edge (a negative offset draws it inside, where a list would cut it off). Shown
// only while `shown`, which controls bind to their focus from the keyboard.
Rectangle {
    property bool shown: false
    property real offset: 3
    property real baseRadius: 6

    objectName: "focus_ring"
    anchors.fill: parent
    anchors.margins: -offset
    radius: Math.max(0, baseRadius + offset)
    color: "transparent"
    border.width: 2
    border.color: AppColors.primary
    visible: shown
}
