pragma ComponentBehavior: Bound

import QtQuick
import Zevurar
import Zevurar.Remote

// How the computer can be reached. Editable: the three choices; locked (while remote
// development or a code-server runs): the current one alone with a lock and a hint.
Column {
    id: selector

    property int mode: RemoteNetworkAccess.Cloud
    property bool editable: true

    signal modeChosen(int mode)

    objectName: "remote_development_network_selector"
    spacing: Theme.spacingM

    Row {
        spacing: Theme.spacingS
        Text {
            textFormat: Text.PlainText
            text: L10n.local_remote_development_network_access_label
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeM
            font.weight: Font.DemiBold
        }
        ZIcon {
            objectName: "remote_development_network_locked"
            visible: !selector.editable
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.lock
            size: 15
            color: AppColors.textSecondary
        }
    }
    Repeater {
        model: selector.editable
               ? [RemoteNetworkAccess.Localhost, RemoteNetworkAccess.AllInterfaces, RemoteNetworkAccess.Cloud]
               : [selector.mode]
        delegate: RemoteDevelopmentNetworkAccessOption {
            required property int modelData
            width: selector.width
            mode: modelData
            selected: modelData === selector.mode
            tappable: selector.editable
            onTapped: selector.modeChosen(modelData)
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "remote_development_network_locked_hint"
        visible: !selector.editable
        width: parent.width
        text: L10n.local_remote_development_network_access_locked_hint
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        color: AppColors.textSecondary
        font.family: Theme.textFont
        font.pixelSize: Theme.fontSizeS
        wrapMode: Text.Wrap
    }
}
