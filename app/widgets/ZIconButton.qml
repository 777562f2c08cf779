import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zevurar

// A round icon-only button; `label` is its tooltip and what a screen reader says.
T.AbstractButton {
    id: control

    property string iconGlyph: ""
    property string label: ""
    property color color: AppColors.textSecondary

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: control.clicked()
    ToolTip.visible: hovered && label !== ""
    ToolTip.text: label
    ToolTip.delay: 600

    contentItem: ZIcon {
        text: control.iconGlyph
        size: 20
        color: control.color
    }
    background: Rectangle {
        radius: width / 2
        color: control.color
        opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0
    }
}
