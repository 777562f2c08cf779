import QtQuick
import Zevurar

// One row of a settings block: an icon (a picture of the app or a glyph), the title, the
// subtitle (two lines at most) and a trailing view. Tappable only when `tappable`.
Item {
    id: row

    property string title: ""
    property string subtitle: ""
    property color subtitleColor: AppColors.textSecondary
    property string iconSource: ""
    property string iconGlyph: ""
    property bool tappable: false
    default property alias trailing: trailingBox.data

    signal tapped()

    width: parent ? parent.width : 320
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (row.tappable) row.tapped()
    // A tappable row is a button for the keyboard too; it keeps its place in the Tab order
    // while it has the focus (a running update check makes it untappable for a while).
    activeFocusOnTab: tappable || activeFocus
    Keys.onSpacePressed: (event) => { event.accepted = row.tappable; if (row.tappable) row.tapped() }
    Keys.onReturnPressed: (event) => { event.accepted = row.tappable; if (row.tappable) row.tapped() }
    Keys.onEnterPressed: (event) => { event.accepted = row.tappable; if (row.tappable) row.tapped() }

    Rectangle {
        anchors.fill: parent
        anchors.margins: Theme.spacingXxs
        radius: Theme.radiusM
        color: area.containsMouse && row.tappable ? AppColors.surfaceMuted : "transparent"
        ZFocusRing {
            shown: row.activeFocus && row.tappable
            offset: -1
            baseRadius: Theme.radiusM
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.tappable
        hoverEnabled: true
        cursorShape: row.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.tapped()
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
            maximumLineCount: 2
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
