import QtQuick
import QtQuick.Templates as T
import Zevurar

// A round icon-only button; `label` is its tooltip and what a screen reader says, unless
// `accessibleName` names what the button acts on more precisely ("Git settings"). The tooltip
// shows while the pointer rests on it; focus from the keyboard shows a ring.
T.AbstractButton {
    id: control

    property string iconGlyph: ""
    property string label: ""
    property color color: AppColors.textSecondary
    property string accessibleName: label
    readonly property bool toolTipShown: tip.visible

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (control.enabled) control.clicked()

    ZToolTip {
        id: tip
        text: control.label
        visible: control.hovered && control.label !== ""
    }

    contentItem: ZIcon {
        text: control.iconGlyph
        size: 20
        color: control.color
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.color
            opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0
        }
        ZFocusRing {
            shown: control.visualFocus
            baseRadius: control.width / 2
        }
    }
}
