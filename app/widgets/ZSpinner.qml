import QtQuick
import Zevurar

// The busy indicator: a three-quarter arc that turns while visible. Screen readers hear `label`
// (what is busy) as a busy animation, without a value and without actions.
Item {
    id: spinner

    property string label: ""
    property color color: AppColors.primary
    property real size: 36
    property real lineWidth: Math.max(2, size / 10)

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: label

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
