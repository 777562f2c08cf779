import QtQuick
import Zevurar

// A linear progress bar; a negative value shows the indeterminate sweep. Screen readers hear
// `label` (the operation) and its value between 0 and 1; while indeterminate it is a busy
// animation without a value, as the spinner is.
Item {
    id: bar

    property real value: -1
    property string label: ""
    property color trackColor: AppColors.primarySoft
    property color fillColor: AppColors.primary
    readonly property bool indeterminate: value < 0

    implicitHeight: 4
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label
    // The share done, as the app writes it everywhere ("{percent}%").
    Accessible.description: indeterminate ? "" : Math.round(Math.max(0, Math.min(1, value)) * 100) + "%"

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: bar.trackColor
    }
    Rectangle {
        id: fill
        objectName: "progress_fill"
        height: parent.height
        radius: height / 2
        color: bar.fillColor
        width: bar.indeterminate ? bar.width * 0.3 : bar.width * Math.max(0, Math.min(1, bar.value))

        NumberAnimation on x {
            running: bar.indeterminate && bar.visible
            from: -bar.width * 0.3
            to: bar.width
            duration: 1200
            loops: Animation.Infinite
        }
    }
    onIndeterminateChanged: if (!indeterminate) fill.x = 0
}
