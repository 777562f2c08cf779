import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Settings

// One row of a settings block: an icon (a picture of the app or a glyph), the title, the
// subtitle (two lines at most) and a trailing view. Tappable only when `tappable`.
Item {
    id: row

    property string title: ""
    property string subtitle: ""
    property color subtitleColor: AppColors.textSecondary
    // Two lines say what most rows do; a row with a wide trailing view gives its subtitle more.
    property int subtitleLines: 2
    property string iconSource: ""
    property string iconGlyph: ""
    property bool tappable: false
    default property alias trailing: trailingBox.data

    signal tapped()

    width: parent ? parent.width : 320
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    // A tappable row is heard as its button; any other row only informs, and offers no press.
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.ignored: press.visible

    // A tappable row is a button for the keyboard too: Tab reaches it, Space and Enter press
    // it, a ring shows its focus. A running update check makes the row untappable for a while:
    // the button stays while it has the focus, so that the focus comes back to it from the
    // dialog that the check opens, and ignores presses meanwhile.
    T.AbstractButton {
        id: press
        objectName: row.objectName !== "" ? row.objectName + "_button" : ""
        visible: row.tappable || activeFocus
        anchors.fill: parent
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: row.subtitle
        Accessible.onPressAction: if (row.tappable) row.tapped()
        onClicked: if (row.tappable) row.tapped()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.margins: Theme.spacingXxs
            radius: Theme.radiusM
            color: press.hovered ? AppColors.surfaceMuted : "transparent"
            ZFocusRing {
                shown: press.visualFocus
                offset: -1
                baseRadius: Theme.radiusM
            }
        }
    }
    Item {
        id: icon
        x: 16
        width: row.iconSource !== "" || row.iconGlyph !== "" ? 22 : 0
        height: 22
        anchors.verticalCenter: parent.verticalCenter
        Image {
            anchors.fill: parent
            visible: row.iconSource !== ""
            source: row.iconSource
            sourceSize.width: 44
            sourceSize.height: 44
        }
        ZIcon {
            anchors.centerIn: parent
            visible: row.iconSource === "" && row.iconGlyph !== ""
            text: row.iconGlyph
            size: 22
            color: AppColors.primary
        }
    }
    Column {
        id: texts
        x: icon.x + icon.width + (icon.width > 0 ? 14 : 0)
        width: trailingBox.x - x - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingXxs
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.title
            color: AppColors.textPrimary
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: text !== ""
            text: row.subtitle
            color: row.subtitleColor
            font.pixelSize: Theme.fontSizeS
            wrapMode: Text.Wrap
            maximumLineCount: row.subtitleLines
            elide: Text.ElideRight
        }
    }
    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingL
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
