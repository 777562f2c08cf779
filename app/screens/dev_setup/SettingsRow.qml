import QtQuick
import QtQuick.Layouts
import Zevurar

// A row of the tool settings dialog: an icon, a title and a line under it; pressable when it
// runs an action.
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
    color: pressable && mouse.containsMouse ? AppColors.surfaceMuted : "transparent"
    Accessible.role: pressable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.onPressAction: if (row.pressable) row.clicked()

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.pressable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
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
