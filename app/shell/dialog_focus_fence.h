#pragma once

#include "focus_keeper.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Keeps the keyboard inside the top dialog of its window while `active`, as a modal dialog does
// in every desktop toolkit: the focus moves into `dialog` when it becomes active, Tab and
// Shift+Tab cycle through the dialog's controls only, no key reaches an item behind it, and
// Escape is reported wherever the focus is. When the dialog leaves the window (it closed), the
// focus returns to the item that had it before the dialog opened, or, when that one went
// meanwhile, to what stands in for it (FocusKeeper::replacement).
class DialogFocusFence : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* dialog READ dialog WRITE setDialog NOTIFY dialogChanged FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)

public:
    explicit DialogFocusFence(QQuickItem* parent = nullptr);
    ~DialogFocusFence() override;

    QQuickItem* dialog() const { return m_dialog; }
    void setDialog(QQuickItem* dialog);
    bool active() const { return m_active; }
    void setActive(bool active);

    // Whether `item` belongs to the dialog (or to a popup, which Qt draws in the window's
    // overlay rather than inside the item that opened it).
    bool holds(const QQuickItem* item) const;
    // The next (or previous) control of the dialog that takes focus by Tab, after `from`;
    // none when the dialog has none.
    QQuickItem* nextInDialog(QQuickItem* from, bool forward) const;
    // Whether an open dialog of `window` holds its keyboard.
    static bool holdsKeyboard(const QQuickWindow* window);

signals:
    void dialogChanged();
    void activeChanged();
    void escapePressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void update();
    void takeFocus();
    // Stops watching the window's keys and focus.
    void detach();
    // Gives the focus back to the control that had it before the dialog opened; once.
    void handBack();
    // Keeps `current` as the item to hand the focus back to, unless it belongs to the dialog;
    // for a menu's item, the menu's button.
    void remember(QQuickItem* current);

    QPointer<QQuickItem> m_dialog;
    bool m_active = false;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_returnFocus;
    // The opener as it was, for an opener that is gone when the dialog closes.
    FocusKeeper::Lost m_opener;
    QPointer<QQuickWindow> m_openerWindow;
    // Where the dialogs this one was opened from hand the focus back to.
    QList<QPointer<QQuickItem>> m_returnFallbacks;
    QMetaObject::Connection m_focusWatch;
    bool m_joined = false;
    bool m_handedBack = false;
};
