import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.Settings

// The settings' on/off switch in the palette's colours; `label` is what a screen reader says.
Switch {
    id: control

    property string label: ""

    Accessible.name: label
    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? AppColors.primary : AppColors.surfaceMuted
        border.color: control.checked ? AppColors.primary : AppColors.border
        Rectangle {
            x: control.checked ? parent.width - width - 3 : 3
            y: 3
            width: 18
            height: 18
            radius: height / 2
            color: control.checked ? AppColors.onPrimary : AppColors.textSecondary
            Behavior on x { NumberAnimation { duration: 120 } }
        }

        ZFocusRing {
            shown: control.visualFocus
            baseRadius: parent.radius
            // Switched on, the track is filled in the primary colour.
            offset: control.checked ? 4 : 3
            ringColor: control.checked ? AppColors.textPrimary : AppColors.primary
        }
    }
}
