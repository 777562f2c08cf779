import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Zevurar
import Zevurar.DevSetup

// A row of the tool settings dialog: an icon, a title and a line under it; pressable when it
// runs an action, and then a button for the keyboard too (Tab reaches it, Space and Enter press
// it, a ring shows its focus).
Rectangle {
    id: row

    property string iconGlyph: ""
    property string title: ""
    property string subtitle: ""
    property color accent: AppColors.textSecondary
    property color titleColor: AppColors.textPrimary
    property bool pressable: false
    default property alias extra: more.data
    signal clicked()

    implicitHeight: layout.implicitHeight + 20
    radius: Theme.radiusM
    color: pressable && press.hovered ? AppColors.surfaceMuted : "transparent"
    // A pressable row is heard as its button.
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.ignored: pressable

    T.AbstractButton {
        id: press
        objectName: row.objectName !== "" ? row.objectName + "_button" : ""
        visible: row.pressable
        anchors.fill: parent
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: row.subtitle
        Accessible.onPressAction: if (row.pressable) row.clicked()
        onClicked: row.clicked()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        ZFocusRing {
            shown: press.visualFocus
            offset: -1
            baseRadius: Theme.radiusM
        }
    }
    RowLayout {
        id: layout
        x: 8
        y: 10
        width: parent.width - 16
        spacing: Theme.spacingL
        ZIcon {
            Layout.alignment: Qt.AlignTop
            text: row.iconGlyph
            size: 20
            color: row.accent
        }
        Column {
            id: more
            Layout.fillWidth: true
            spacing: Theme.spacingXxs
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.title
                color: row.titleColor
                font.pixelSize: Theme.fontSizeBody
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeM
                wrapMode: Text.Wrap
            }
        }
    }
}
