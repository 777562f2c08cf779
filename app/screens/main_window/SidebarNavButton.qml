import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.MainWindow

// One sidebar entry: icon and label (the label is the tooltip when compact); a selected entry
// has the primary-soft background and a short bar before its icon.
T.AbstractButton {
    id: control

    property string iconGlyph: ""
    property string label: ""
    property string identifier: ""
    property bool selected: false
    property bool compact: false
    // 0 unselected .. 1 selected; grows over 150 ms, drops at once.
    property real selection: 0

    objectName: identifier
    implicitHeight: 48
    hoverEnabled: true
    checkable: false
    checked: selected

    NumberAnimation {
        id: growSelection
        target: control
        property: "selection"
        to: 1
        duration: 150
    }
    onSelectedChanged: {
        growSelection.stop()
        if (selected)
            growSelection.start()
        else
            selection = 0
    }
    Component.onCompleted: selection = selected ? 1 : 0

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: control.clicked()
    // Beside the narrow sidebar: above the entry it would cover the entry above.
    ZToolTip {
        objectName: "sidebar_tool_tip"
        text: control.label
        visible: control.compact && control.hovered
        delay: 400
        x: control.width + Theme.spacingM
        y: (control.height - implicitHeight) / 2
    }

    background: Rectangle {
        radius: Theme.radiusM
        color: Qt.rgba(AppColors.primarySoft.r, AppColors.primarySoft.g, AppColors.primarySoft.b,
                       Math.max(control.selection, control.hovered ? 0.5 : 0))

        Rectangle {
            objectName: "sidebar_selected_bar"
            visible: control.selected && !control.compact
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 18
            radius: Theme.radiusXxs
            color: AppColors.primary
        }
        // Inside the entry: the sidebar's list cuts off what lies outside it.
        ZFocusRing {
            shown: control.visualFocus
            offset: -2
            baseRadius: Theme.radiusM
        }
    }
    contentItem: Item {
        ZIcon {
            x: control.compact ? (parent.width - width) / 2 : 14
            anchors.verticalCenter: parent.verticalCenter
            text: control.iconGlyph
            size: 22
            color: Qt.tint(AppColors.textSecondary, Qt.rgba(AppColors.primary.r, AppColors.primary.g,
                                                              AppColors.primary.b, control.selection))
        }
        Text {
            textFormat: Text.PlainText
            visible: !control.compact
            x: 48
            width: parent.width - x - 8
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            color: Qt.tint(AppColors.textSecondary, Qt.rgba(AppColors.textPrimary.r, AppColors.textPrimary.g,
                                                              AppColors.textPrimary.b, control.selection))
            font.pixelSize: Theme.fontSizeBody
            font.weight: control.selected ? Font.DemiBold : Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
