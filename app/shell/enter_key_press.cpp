/*
 * While the item is in a window, it filters that window's key events and replaces an unmodified
 * Return or Enter with a Space event sent to the focused button; other keys pass through.
 */
#include "enter_key_press.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

EnterKeyPress::EnterKeyPress(QQuickItem* parent) : QQuickItem(parent) {}

EnterKeyPress::~EnterKeyPress() {
    if (m_window)
        m_window->removeEventFilter(this);
}

void EnterKeyPress::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    // The old window is released first; a null new window leaves nothing filtered.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = value.window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool EnterKeyPress::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Keypad Enter carries KeypadModifier, so only other modifiers, such as Shift, rule the key
    // out.
    if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return false;
    QQuickItem* focused = m_window->activeFocusItem();
    if (!focused || !focused->inherits("QQuickAbstractButton"))
        return false;
    // Press and release are both translated, so the button sees a complete Space stroke.
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(focused, &space);
    return true;
}
