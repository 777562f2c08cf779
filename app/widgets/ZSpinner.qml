import QtQuick
import QtQuick.Shapes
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

    Shape {
        id: arc
        anchors.fill: parent

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: (spinner.size - spinner.lineWidth) / 2
                radiusY: (spinner.size - spinner.lineWidth) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
