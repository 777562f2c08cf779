#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
class FocusKeeperAttached;

// Keeps the keyboard focus on a control of its window, as a desktop toolkit does. When the
// control that has the focus goes (its view was built anew, it hid with its section, a popup
// that had the focus closed) and the focus falls on no control, from where the next Tab would
// start at the top of the window, the focus goes on to the control that stands in for it
// (`replacement`). Open dialogs keep their own focus (DialogFocusFence, which hands it back
// through the same rules), popups theirs.
//
// Attached, for the items of a view: `FocusKeeper.transient` marks controls that come and go by
// themselves (notifications): when one goes, the focus goes back to where the user came from;
// `FocusKeeper.home` marks the control that stands for the view shown (the sidebar's entry of
// the section shown), where the focus goes when the view around the control that had it went.
class FocusKeeper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(FocusKeeperAttached)

public:
    // A control that had the focus, as it was while it had it: enough to find what stands in for
    // it once it is gone.
    struct Lost {
        QPointer<QQuickItem> item;
        QString identifier;
        bool transient = false;
        // The controls before it in the Tab order, nearest first, and the one after it.
        QList<QPointer<QQuickItem>> before;
        QPointer<QQuickItem> after;
        // The control the user had the focus on before it (never a transient one).
        QPointer<QQuickItem> cameFrom;
    };

    explicit FocusKeeper(QQuickItem* parent = nullptr);
    ~FocusKeeper() override;

    static FocusKeeperAttached* qmlAttachedProperties(QObject* object);
    // The keeper of `window`, or none.
    static FocusKeeper* of(const QQuickWindow* window);

    // A control the focus may rest on: in a window, shown, enabled, reached by Tab.
    static bool isControl(const QQuickItem* item);
    // Inside a popup: menus and combo boxes live in the window's overlay item, not under their
    // opener.
    static bool inPopup(const QQuickItem* item);
    // Inside a popup or an item marked transient.
    static bool isTransient(const QQuickItem* item);

    // `item` as it is now, with the control the user came from to it (this keeper's history).
    Lost describe(QQuickItem* item) const;
    // The control that stands in for `lost`, in this order: where the user came from, for a
    // transient control; the one control that now bears its identifier (its view built anew);
    // the control before it, while both its neighbours in the Tab order are still there (it
    // alone went); `extra`, in order; the home of the view shown (its whole view went); any
    // other neighbour; where the user came from. None when none of them is there.
    static QQuickItem* replacement(const Lost& lost, const QQuickWindow* window,
                                   const QList<QPointer<QQuickItem>>& extra = {});
    // The newest control before `item` that had the focus, leaving out transient ones.
    QQuickItem* cameFromBefore(const QQuickItem* item) const;
    // `item` hid or was disabled while it had the focus (or while the dialog it opened was
    // open), and `standIn` (or nothing) has the focus meanwhile: when `item` shows again, the
    // focus goes back to it, unless the user has moved it on.
    void returnWhenShown(QQuickItem* item, QQuickItem* standIn);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void focusChanged();
    void scheduleRestore();
    void restore();
    void returnIfShown();
    void forgetReturn();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusWatch;
    // The focused item hiding or being disabled: Qt leaves the focus on a hidden item.
    QList<QMetaObject::Connection> m_focusedWatch;
    QPointer<QQuickItem> m_returning;
    QPointer<QQuickItem> m_standIn;
    QList<QMetaObject::Connection> m_returnWatch;
    // The controls that had the focus, oldest first; a few.
    QList<Lost> m_history;
    bool m_restorePending = false;
};

class FocusKeeperAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool transient READ transient WRITE setTransient NOTIFY transientChanged FINAL)
    Q_PROPERTY(bool home READ home WRITE setHome NOTIFY homeChanged FINAL)

public:
    explicit FocusKeeperAttached(QObject* parent);
    ~FocusKeeperAttached() override;

    bool transient() const { return m_transient; }
    void setTransient(bool transient);
    bool home() const { return m_home; }
    void setHome(bool home);

    // The control the user came to this one from (the window's keeper knows), or none: where a
    // transient control that goes hands the focus to.
    Q_INVOKABLE QQuickItem* cameFrom() const;

    // The home control shown in `window`, or none.
    static QQuickItem* homeIn(const QQuickWindow* window);

signals:
    void transientChanged();
    void homeChanged();

private:
    bool m_transient = false;
    bool m_home = false;
};
