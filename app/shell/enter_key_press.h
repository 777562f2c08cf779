#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Return and the keypad's Enter press the focused button of the window, as Space does: the
// key reaches the button as Space, so every kind of button (push, switch, check box) reacts
// the way it reacts to Space, pressed look and toggling included.
class EnterKeyPress : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EnterKeyPress(QQuickItem* parent = nullptr);
    ~EnterKeyPress() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QPointer<QQuickWindow> m_window;
};
