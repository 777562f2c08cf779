import QtQuick
import Zevurar

// A job's status: its label in the status colour on a fully rounded tint of that colour.
Rectangle {
    id: pill

    property string label: ""
    // The palette entry by name: "primary", "success", "warning" or "textSecondary".
    property string colorRole: "textSecondary"
    readonly property color tone: colorRole === "primary" ? AppColors.primary
                                : colorRole === "success" ? AppColors.success
                                : colorRole === "warning" ? AppColors.warning
                                : AppColors.textSecondary

    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 8
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        textFormat: Text.PlainText
        objectName: "install_task_status_text"
        anchors.centerIn: parent
        text: pill.label
        color: pill.tone
        font.pixelSize: Theme.fontSizeS
        font.weight: Font.DemiBold
    }
}
