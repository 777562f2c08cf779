import QtQuick
import Zevurar

// The circular progress indicator: a three-quarter arc that turns while visible.
Item {
    id: spinner

    property color color: AppColors.primary
    property real size: 36
    property real lineWidth: Math.max(2, size / 10)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.ProgressBar

    SpinnerArc {
        id: arc
        anchors.fill: parent
        color: spinner.color
        lineWidth: spinner.lineWidth

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
