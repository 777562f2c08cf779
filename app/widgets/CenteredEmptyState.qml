import QtQuick
import Zevurar

// A centred empty view: an icon in a soft circle, a title, a message and up to two actions
// (an outlined reload with its busy state, then a filled primary one).
Item {
    id: state

    property string iconGlyph: Icons.folder
    property string title: ""
    property string message: ""
    property string primaryLabel: ""
    property bool hasPrimary: false
    property string secondaryLabel: ""
    property bool hasSecondary: false
    property bool secondaryBusy: false
    property string primaryName: ""
    property string secondaryName: ""

    signal primaryTriggered()
    signal secondaryTriggered()

    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(420, state.width)
        spacing: Theme.spacingL

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            radius: height / 2
            color: AppColors.primarySoft
            ZIcon {
                anchors.centerIn: parent
                text: state.iconGlyph
                size: 44
                color: AppColors.primary
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: state.title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeTitle
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: state.message
            color: AppColors.textSecondary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeBody
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: 4
        }
        Flow {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, childrenRect.width)
            spacing: Theme.spacingL
            visible: state.hasPrimary || state.hasSecondary

            ZButton {
                objectName: state.secondaryName
                visible: state.hasSecondary && state.secondaryLabel !== ""
                kind: ZButton.Outlined
                text: state.secondaryLabel
                iconGlyph: Icons.refresh
                busy: state.secondaryBusy
                enabled: !state.secondaryBusy
                onClicked: state.secondaryTriggered()
            }
            ZButton {
                objectName: state.primaryName
                visible: state.hasPrimary && state.primaryLabel !== ""
                kind: ZButton.Filled
                text: state.primaryLabel
                iconGlyph: Icons.add
                onClicked: state.primaryTriggered()
            }
        }
    }
}
