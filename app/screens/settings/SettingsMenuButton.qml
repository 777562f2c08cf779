pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Zevurar
import Zevurar.Settings

// A menu button of a settings row: one menu item per entry; a choice emits its key.
ZIconButton {
    id: button

    property list<SettingsMenuEntry> entries

    signal chosen(string key)

    iconGlyph: Icons.moreVert
    // Opened from the keyboard, as in a desktop toolkit: the first entry has the focus, and the
    // arrow keys go on from there.
    onClicked: {
        const byKeyboard = button.visualFocus
        menu.open()
        menu.currentIndex = byKeyboard ? 0 : -1
    }

    Menu {
        id: menu
        y: button.height
        x: button.width - width
        padding: Theme.spacingS
        // The open menu is heard by what it acts on, as its button is. A screen reader meets the
        // menu's popup item, which Qt 6.4 names after nothing a view can set on the menu.
        Binding {
            target: menu.contentItem.parent ? menu.contentItem.parent.Accessible : null
            property: "name"
            value: button.label
        }
        background: Rectangle {
            implicitWidth: 220
            radius: Theme.radiusM
            color: AppColors.surface
            border.color: AppColors.border
        }
        Repeater {
            model: button.entries
            delegate: MenuItem {
                id: item
                required property SettingsMenuEntry modelData
                objectName: item.modelData.identifier
                text: item.modelData.label
                Accessible.role: Accessible.Button
                Accessible.name: text
                // Qt 6.4 offers a menu item's press to assistive technology without acting on it.
                Accessible.onPressAction: item.triggered()
                // The menu goes away: the focus goes back to its button first, so that a
                // dialog the choice opens hands it back there when it closes.
                onTriggered: {
                    button.forceActiveFocus(Qt.OtherFocusReason)
                    button.chosen(item.modelData.key)
                }
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: item.text
                    color: AppColors.textPrimary
                    font.pixelSize: Theme.fontSizeBody
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: Theme.radiusS
                    color: item.highlighted ? AppColors.surfaceMuted : "transparent"
                }
            }
        }
    }
}
