#include "dialog_focus_fence.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace {

bool isTabKey(const QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
}

bool isBackward(const QKeyEvent* key) {
    return key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
}

// The item that opened the popup (a menu) holding `item`, or none: a dialog chosen from a menu
// hands the focus back to the menu's button, since the menu is gone by the time it closes.
QQuickItem* popupOpener(QQuickItem* item) {
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        QObject* owner = up->parent();
        if (owner && owner != up->parentItem() && owner->inherits("QQuickPopup"))
            return owner->property("parent").value<QQuickItem*>();
    }
    return nullptr;
}

// The fences of the dialogs now open, so a dialog opened from inside another one knows where
// that one would hand the focus back to.
QList<DialogFocusFence*>& openFences() {
    static QList<DialogFocusFence*> fences;
    return fences;
}

} // namespace

DialogFocusFence::DialogFocusFence(QQuickItem* parent) : QQuickItem(parent) { openFences().append(this); }

DialogFocusFence::~DialogFocusFence() {
    openFences().removeAll(this);
    detach();
    handBack();
}

void DialogFocusFence::detach() {
    if (m_window)
        m_window->removeEventFilter(this);
    QObject::disconnect(m_focusWatch);
    m_window = nullptr;
}

void DialogFocusFence::handBack() {
    if (m_handedBack)
        return;
    m_handedBack = true;
    // The dialog is closing: the control that opened it gets the focus back, unless the focus
    // has gone on to something else that is still there (another dialog). A control that went
    // meanwhile (a notification, a view built anew) hands on to what stands in for it, so the
    // keyboard goes on from where it was rather than from nothing.
    QQuickWindow* window = m_returnFocus ? m_returnFocus->window() : m_openerWindow.data();
    QQuickItem* target = nullptr;
    if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
        target = m_returnFocus;
    else if (window)
        target = FocusKeeper::replacement(m_opener, window, m_returnFallbacks);
    // An opener that hid while its dialog was open (a row busy with what it started) gets the
    // focus back when it shows again; what stands in for it has it meanwhile.
    if (target != m_returnFocus && m_returnFocus) {
        if (FocusKeeper* keeper = FocusKeeper::of(window))
            keeper->returnWhenShown(m_returnFocus, target);
    }
    if (!target || !target->window())
        return;
    window = target->window();
    QQuickItem* current = window->activeFocusItem();
    if (!current || current == window->contentItem() || holds(current) || !FocusKeeper::isControl(current))
        target->forceActiveFocus(Qt::OtherFocusReason);
}

bool DialogFocusFence::holdsKeyboard(const QQuickWindow* window) {
    for (const DialogFocusFence* fence : openFences()) {
        if (fence->m_active && fence->m_dialog && fence->m_window == window)
            return true;
    }
    return false;
}

void DialogFocusFence::setDialog(QQuickItem* dialog) {
    if (m_dialog == dialog)
        return;
    m_dialog = dialog;
    Q_EMIT dialogChanged();
    update();
}

void DialogFocusFence::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    update();
}

void DialogFocusFence::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    if (!value.window && m_joined) {
        // The dialog's row went: its view leaves the window now and is deleted later. The focus
        // goes back at once, so that a dialog opened in its place (the queue making way for a
        // task's details) finds it on the opener, whichever of the two events comes first.
        detach();
        handBack();
        return;
    }
    m_joined = m_joined || value.window;
    // The control that had the focus, read as the dialog joins the window: a field of the
    // dialog that asks for the focus takes it right after, before the fence comes to look.
    if (value.window && !m_returnFocus)
        remember(value.window->activeFocusItem());
    QTimer::singleShot(0, this, [this] { update(); });
}

void DialogFocusFence::remember(QQuickItem* current) {
    // The window's own root holds the focus while no control does: nothing to hand back to.
    if (!current || (current->window() && current == current->window()->contentItem()))
        return;
    if (FocusKeeper::inPopup(current))
        m_returnFocus = popupOpener(current);
    else if (!holds(current))
        m_returnFocus = current;
    if (!m_returnFocus)
        return;
    m_openerWindow = m_returnFocus->window();
    const FocusKeeper* keeper = FocusKeeper::of(m_returnFocus->window());
    m_opener = keeper ? keeper->describe(m_returnFocus) : FocusKeeper::Lost{};
    if (!keeper) {
        m_opener.item = m_returnFocus;
        m_opener.identifier = m_returnFocus->objectName();
        m_opener.transient = FocusKeeper::isTransient(m_returnFocus);
    }
    // Opened from inside another dialog, which may close first (the queue that makes way for a
    // task's details): where that one hands the focus back comes before the window's own
    // fallbacks.
    m_returnFallbacks.clear();
    for (DialogFocusFence* other : openFences()) {
        if (other != this && other->holds(m_returnFocus) && other->m_returnFocus) {
            m_returnFallbacks.append(other->m_returnFocus);
            m_returnFallbacks.append(other->m_returnFallbacks);
        }
    }
}

bool DialogFocusFence::holds(const QQuickItem* item) const {
    if (!item || !m_dialog)
        return false;
    return item == m_dialog || m_dialog->isAncestorOf(item) || FocusKeeper::inPopup(item);
}

QQuickItem* DialogFocusFence::nextInDialog(QQuickItem* from, bool forward) const {
    if (!m_dialog)
        return nullptr;
    QQuickItem* start = from && holds(from) && !FocusKeeper::inPopup(from) ? from : m_dialog.data();
    QQuickItem* candidate = start;
    // The chain runs through the whole window and wraps around; a bound keeps a broken chain
    // from looping.
    for (int step = 0; step < 10000; ++step) {
        QQuickItem* next = candidate->nextItemInFocusChain(forward);
        if (!next || next == candidate)
            return nullptr;
        candidate = next;
        if (candidate == start)
            return candidate == m_dialog ? nullptr : candidate;
        if (candidate != m_dialog && m_dialog->isAncestorOf(candidate))
            return candidate;
    }
    return nullptr;
}

void DialogFocusFence::update() {
    QQuickWindow* window = m_active && m_dialog ? m_dialog->window() : nullptr;
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        QObject::disconnect(m_focusWatch);
        m_window = window;
        if (m_window) {
            m_window->installEventFilter(this);
            // Focus that lands behind the dialog (a screen focusing a field by itself) is
            // brought back into it.
            m_focusWatch = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, [this] {
                QQuickItem* current = m_window ? m_window->activeFocusItem() : nullptr;
                if (m_active && current && current != m_window->contentItem() && !holds(current))
                    QTimer::singleShot(0, this, [this] { takeFocus(); });
            });
        }
    }
    if (!m_window)
        return;
    if (!m_returnFocus)
        remember(m_window->activeFocusItem());
    // Later in the turn: a dialog closing above this one hands its focus back first.
    QTimer::singleShot(0, this, [this] { takeFocus(); });
}

void DialogFocusFence::takeFocus() {
    if (!m_active || !m_dialog || !m_window)
        return;
    QQuickItem* current = m_window->activeFocusItem();
    if (current && holds(current))
        return;
    m_dialog->forceActiveFocus(Qt::PopupFocusReason);
}

bool DialogFocusFence::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || !m_active || !m_dialog)
        return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QQuickItem* current = m_window->activeFocusItem();
    if (current && FocusKeeper::inPopup(current))
        return false;
    if (isTabKey(key)) {
        if (event->type() == QEvent::KeyPress) {
            if (QQuickItem* next = nextInDialog(current, !isBackward(key)))
                next->forceActiveFocus(isBackward(key) ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            else
                takeFocus();
        }
        return true;
    }
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (event->type() == QEvent::KeyPress)
            Q_EMIT escapePressed();
        return true;
    }
    if (!holds(current)) {
        // A key meant for something behind the dialog: it goes nowhere, the focus goes in.
        takeFocus();
        return true;
    }
    return false;
}
