import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.DevSetup

// One entry of the project filter dialog: a button that Tab reaches and Space or Enter
// chooses, with a ring while it has the focus from the keyboard.
T.AbstractButton {
    id: chip

    property string label: ""
    property string projectName: ""
    property bool selected: false

    height: 40
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    // The filter in use is the selected entry.
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: chip.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    background: Rectangle {
        radius: Theme.radiusM
        color: chip.selected ? AppColors.primarySoft : AppColors.surfaceMuted
        border.color: chip.selected ? AppColors.primary : AppColors.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppColors.primary
            opacity: chip.down ? 0.12 : chip.hovered ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        // Inside the chip: the dialog's scrolled list cuts off what lies outside it.
        ZFocusRing {
            shown: chip.visualFocus
            offset: -2
            baseRadius: Theme.radiusM
        }
    }
    contentItem: Item {
        ProjectInitialTile {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: chip.projectName
            size: 22
        }
        Text {
            textFormat: Text.PlainText
            x: 42
            width: parent.width - 52
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            color: chip.selected ? AppColors.textPrimary : AppColors.textSecondary
            font.pixelSize: Theme.fontSizeS
            font.weight: chip.selected ? Font.ExtraBold : Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
