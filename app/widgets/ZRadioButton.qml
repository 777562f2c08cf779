import QtQuick
import QtQuick.Templates as T
import Zevurar

// One option of a group that chooses one value (options side by side in one parent): a radio
// button for screen readers, checked while `selected`. It never checks itself: `selected` follows
// the caller's choice, and `chosen()` asks for this option. Tab reaches every option; the arrow
// keys move to the option before or after it in the group and choose it, as in a desktop
// toolkit. A radio button template rather than a plain button: once a screen reader connects, a
// plain button's own role and checked state replace the ones a view sets.
T.RadioButton {
    id: option

    property bool selected: false

    signal chosen()

    // Moves to the option before (or after) this one in the same group and chooses it; false at
    // either end of the group.
    function step(forward: bool): bool {
        const next = option.nextItemInFocusChain(forward) as ZRadioButton
        if (!next || next.parent !== option.parent || !next.enabled)
            return false
        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        next.chosen()
        return true
    }

    autoExclusive: false
    checkable: false
    checked: selected
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: option.chosen()
    onClicked: option.chosen()
    Keys.onUpPressed: (event) => { event.accepted = option.step(false) }
    Keys.onLeftPressed: (event) => { event.accepted = option.step(false) }
    Keys.onDownPressed: (event) => { event.accepted = option.step(true) }
    Keys.onRightPressed: (event) => { event.accepted = option.step(true) }
}
