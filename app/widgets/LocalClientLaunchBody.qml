import QtQuick
import Zevurar

// The full-window waiting view: the brand, a spinner and, when there is one, a status line in a
// box of fixed height, so the spinner stays put when the text changes between one and two lines.
Rectangle {
    id: body

    property string statusText: ""
    readonly property string trimmedStatus: statusText.trim()

    objectName: "launch_body"
    color: AppColors.background

    Column {
        anchors.centerIn: parent
        width: Math.min(420, body.width - 48)
        spacing: Theme.spacingXxxlPlus

        PlatformBrandLockup {
            anchors.horizontalCenter: parent.horizontalCenter
            imageHeight: 72
        }
        ZSpinner {
            objectName: "launch_spinner"
            label: body.trimmedStatus !== "" ? body.trimmedStatus : L10n.local_startup_preparing
            anchors.horizontalCenter: parent.horizontalCenter
            color: AppColors.primary
        }
        Item {
            visible: body.trimmedStatus !== ""
            width: parent.width
            height: 44

            Text {
                textFormat: Text.PlainText
                objectName: "launch_status"
                anchors.fill: parent
                text: body.trimmedStatus
                color: AppColors.textSecondary
                font.pixelSize: Theme.fontSizeBody
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
