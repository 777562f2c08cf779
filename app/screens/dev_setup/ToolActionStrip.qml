import QtQuick
import Zevurar
import Zevurar.DevSetup

// The strip at the bottom of a tool card: a pressable full-width button, a full-width strip
// that does not react, or, for a ready tool, the compact "Installed" chip on the right.
Item {
    id: strip

    required property string executable
    required property int row
    required property string label
    required property string iconName
    required property bool pressable
    required property bool readyChip

    signal pressed()
    // The strip had the focus and stops being a button (a pressed strip that becomes the
    // "Installed" chip): the card gives the focus to a control that stays.
    signal focusHandedOff()

    // The rows of the decision table (DevSetupCard.StripRow) each have their colours.
    readonly property color background: row === DevSetupCard.Update || row === DevSetupCard.Install ? AppColors.primarySoft
                                       : row === DevSetupCard.Attention || row === DevSetupCard.Locked ? Qt.alpha(AppColors.warning, 0.14)
                                       : row === DevSetupCard.Unavailable ? Qt.alpha(AppColors.textSecondary, 0.12)
                                       : AppColors.current.successSoft
    readonly property color foreground: row === DevSetupCard.Update ? AppColors.primary
                                       : row === DevSetupCard.Attention || row === DevSetupCard.Locked ? AppColors.warning
                                       : row === DevSetupCard.Unavailable ? AppColors.textSecondary
                                       : row === DevSetupCard.Installed ? AppColors.current.successStrong : AppColors.textPrimary

    implicitHeight: 34
    onPressableChanged: if (!pressable && body.activeFocus) strip.focusHandedOff()

    Rectangle {
        id: body
        objectName: strip.readyChip ? "local-dev-setup-tool-" + strip.executable + "-status-installed"
                                    : strip.pressable ? "local-dev-setup-tool-" + strip.executable + "-install" : ""
        anchors.right: parent.right
        width: strip.readyChip ? content.implicitWidth + 24 : parent.width
        height: 34
        radius: Theme.radiusM
        color: strip.background

        // A pressable strip is a button for the keyboard too: Tab reaches it, Space and Enter
        // press it, and a ring shows its focus. It stays a Tab stop while it has the focus: Qt
        // keeps the focused item one and warns; the focus is handed off first.
        activeFocusOnTab: strip.pressable || body.activeFocus
        // A strip that does not react is heard as its label alone, which offers no press.
        Accessible.role: Accessible.Button
        Accessible.name: strip.label
        Accessible.ignored: !strip.pressable
        Accessible.onPressAction: if (strip.pressable) strip.pressed()
        Keys.onSpacePressed: (event) => { event.accepted = strip.pressable; if (strip.pressable) strip.pressed() }
        Keys.onReturnPressed: (event) => { event.accepted = strip.pressable; if (strip.pressable) strip.pressed() }
        Keys.onEnterPressed: (event) => { event.accepted = strip.pressable; if (strip.pressable) strip.pressed() }

        ZFocusRing {
            shown: body.activeFocus && strip.pressable
            baseRadius: 8
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: strip.foreground
            opacity: mouse.pressed ? 0.16 : mouse.containsMouse ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        Row {
            id: content
            anchors.centerIn: parent
            width: Math.min(implicitWidth, body.width - 16)
            spacing: Theme.spacingS
            ZIcon {
                anchors.verticalCenter: parent.verticalCenter
                text: Icons[strip.iconName]
                size: 14
                color: strip.foreground
            }
            Text {
                textFormat: Text.PlainText
                objectName: "strip_label"
                Accessible.role: Accessible.StaticText
                Accessible.name: strip.label
                Accessible.ignored: strip.pressable
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, body.width - 36)
                text: strip.label
                color: strip.foreground
                font.pixelSize: Theme.fontSizeXs
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            enabled: strip.pressable
            hoverEnabled: true
            cursorShape: strip.pressable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: strip.pressed()
        }
    }
}
