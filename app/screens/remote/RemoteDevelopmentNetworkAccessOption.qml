import QtQuick
import QtQuick.Templates as T
import Zevurar
import Zevurar.Remote

// One network access choice: icon tile, title, hint and a radio mark. One node for screen
// readers: a radio button when it can be chosen, checked when selected. A choice is a button
// for the keyboard too: Tab reaches it, Space and Enter choose it, a ring shows its focus.
// A radio button template, not a plain button: a plain button's own role and state replace the
// ones set below once a screen reader connects, and the choice would be read as a push button
// with no checked state. It never checks itself: `checked` follows the controller's choice.
T.RadioButton {
    id: option

    autoExclusive: false
    checkable: false
    checked: selected

    property int mode: RemoteNetworkAccess.Localhost
    property bool selected: false
    property bool tappable: true

    signal tapped()

    readonly property string title: mode === RemoteNetworkAccess.AllInterfaces ? L10n.local_remote_development_network_all_interfaces
                                  : mode === RemoteNetworkAccess.Cloud ? L10n.local_remote_development_network_cloud
                                  : L10n.local_remote_development_network_localhost
    readonly property string hint: mode === RemoteNetworkAccess.AllInterfaces ? L10n.local_remote_development_network_all_interfaces_hint
                                 : mode === RemoteNetworkAccess.Cloud ? L10n.local_remote_development_network_cloud_hint
                                 : L10n.local_remote_development_network_localhost_hint

    objectName: mode === RemoteNetworkAccess.AllInterfaces ? "local-remote-dev-network-all-interfaces"
              : mode === RemoteNetworkAccess.Cloud ? "local-remote-dev-network-cloud"
              : "local-remote-dev-network-localhost"
    implicitHeight: 60
    hoverEnabled: tappable
    // The locked choice only informs; it takes no focus.
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    onClicked: if (option.tappable) option.tapped()

    Accessible.role: tappable ? Accessible.RadioButton : Accessible.StaticText
    Accessible.name: title
    Accessible.description: hint
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: if (option.tappable) option.tapped()

    HoverHandler {
        cursorShape: option.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    background: Rectangle {
        radius: Theme.radiusMPlus
        color: option.selected ? Qt.rgba(AppColors.primary.r, AppColors.primary.g, AppColors.primary.b, 0.08)
                               : option.hovered && option.tappable ? AppColors.surfaceMuted : AppColors.surface
        border.width: option.selected ? 1.5 : 1
        border.color: option.selected ? AppColors.primary : AppColors.border
        ZFocusRing {
            shown: option.visualFocus
            baseRadius: Theme.radiusMPlus
        }
    }

    Rectangle {
        id: tile
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: Theme.radiusIconTile
        color: option.selected ? AppColors.primarySoft : AppColors.surfaceMuted
        ZIcon {
            anchors.centerIn: parent
            text: option.mode === RemoteNetworkAccess.AllInterfaces ? Icons.lan
                  : option.mode === RemoteNetworkAccess.Cloud ? Icons.cloud : Icons.laptop
            size: 20
            color: option.selected ? AppColors.primary : AppColors.textSecondary
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: Theme.spacingL
        anchors.right: radio.left
        anchors.rightMargin: Theme.spacingM
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacingXxs
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: option.title
            color: AppColors.textPrimary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeBody
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: option.hint
            color: AppColors.textSecondary
            font.family: Theme.textFont
            font.pixelSize: Theme.fontSizeS
            elide: Text.ElideRight
        }
    }
    ZIcon {
        id: radio
        objectName: "network_option_radio"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacingLPlus
        anchors.verticalCenter: parent.verticalCenter
        text: option.selected ? Icons.radioChecked : Icons.radioButtonOff
        size: 20
        color: option.selected ? AppColors.primary : AppColors.textSecondary
    }
}
