import QtQuick
import Zevurar
import Zevurar.Queue

// A job's status: its label in the status colour on a fully rounded tint of that colour.
Rectangle {
    id: pill

    property string label: ""
    // A StatusTint value.
    property int colorRole: StatusTint.Secondary
    readonly property color tone: colorRole === StatusTint.Primary ? AppColors.primary
                                : colorRole === StatusTint.Success ? AppColors.success
                                : colorRole === StatusTint.Warning ? AppColors.warning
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
