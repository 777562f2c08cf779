import QtQuick
import Zevurar
import Zevurar.SignIn

// "/": the brand, a welcome, the session's last error and one button that starts the browser
// sign-in. Once a session exists it shows a spinner while it leaves for "/home".
MacosE2eSemanticsAnchor {
    id: screen

    readonly property AuthScreenController controller: AuthScreenController {}

    objectName: "auth_screen"

    LocalClientShellBackground {
        Flickable {
            id: scroller
            objectName: "auth_scroller"
            visible: !screen.controller.signedIn
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 64)
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                width: Math.min(400, scroller.width - 48)
                x: (scroller.width - width) / 2
                y: Math.max(32, (scroller.contentHeight - implicitHeight) / 2)
                spacing: Theme.spacingXl

                PlatformBrandLockup {
                    anchors.horizontalCenter: parent.horizontalCenter
                    showCaption: true
                }
                Item { width: 1; height: 8 }
                Text {
                    textFormat: Text.PlainText
                    objectName: "auth_title"
                    width: parent.width
                    text: L10n.intro_title
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeDisplay
                    font.weight: Font.ExtraBold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "auth_subtitle"
                    width: parent.width
                    text: L10n.local_auth_subtitle
                    color: AppColors.textSecondary
                    font.pixelSize: Theme.fontSizeBodyLarge
                    lineHeight: 1.3
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 8 }
                Rectangle {
                    id: errorBanner
                    objectName: "auth_error_banner"
                    visible: screen.controller.errorText !== ""
                    width: parent.width
                    height: errorText.implicitHeight + 24
                    radius: Theme.radiusM
                    color: Qt.rgba(AppColors.danger.r, AppColors.danger.g, AppColors.danger.b, 0.08)
                    border.color: Qt.rgba(AppColors.danger.r, AppColors.danger.g, AppColors.danger.b, 0.25)
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: screen.controller.errorText

                    Text {
                        id: errorText
                        textFormat: Text.PlainText
                        objectName: "auth_error_text"
                        x: 12
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.controller.errorText
                        color: AppColors.danger
                        font.pixelSize: Theme.fontSizeBody
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }
                ZButton {
                    objectName: "local-auth-sign-in"
                    width: parent.width
                    height: 48
                    kind: ZButton.Filled
                    text: L10n.local_auth_sign_in_cta
                    iconGlyph: Icons.login
                    busy: screen.controller.busy
                    enabled: !screen.controller.busy
                    onClicked: screen.controller.signIn()
                }
                ZButton {
                    objectName: "local-auth-cancel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.controller.busy
                    kind: ZButton.Text
                    text: L10n.platform_action_cancel
                    onClicked: screen.controller.cancelSignIn()
                }
            }
        }
        ZSpinner {
            objectName: "auth_leaving_spinner"
            label: L10n.local_startup_preparing
            visible: screen.controller.signedIn
            anchors.centerIn: parent
        }
    }
}
