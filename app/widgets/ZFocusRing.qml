import QtQuick
import Zevurar

// The keyboard focus mark of a control: a ring in the primary colour around it, `offset`
// outside its edge (a negative offset draws it inside, where a list would cut it off). Shown
// only while `shown`, which controls bind to their focus from the keyboard. A control filled
// in the primary colour takes a ring of another `ringColor`, set off from its fill by a gap:
// a primary ring next to a primary fill reads as a slightly larger button.
Rectangle {
    property bool shown: false
    property real offset: 3
    property real baseRadius: 6
    property color ringColor: AppColors.primary

    objectName: "focus_ring"
    anchors.fill: parent
    anchors.margins: -offset
    radius: Math.max(0, baseRadius + offset)
    color: "transparent"
    border.width: 2
    border.color: ringColor
    visible: shown
}
