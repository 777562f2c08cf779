#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QQuickWindow;

// Runs callbacks after the next frame has been drawn, in the order they were asked for. Screens
// change route and open or close dialogs only from such a callback, so that nothing changes the
// tree of views while it is being built. A callback whose context object is gone is dropped.
class AfterFrameScheduler {
public:
    virtual ~AfterFrameScheduler() = default;
    virtual void schedule(QObject* context, std::function<void()> callback) = 0;
};

// The production scheduler: waits for the window's next swapped frame (and asks for one).
class WindowAfterFrameScheduler final : public QObject, public AfterFrameScheduler {
    Q_OBJECT
public:
    explicit WindowAfterFrameScheduler(QQuickWindow* window, QObject* parent = nullptr);
    void schedule(QObject* context, std::function<void()> callback) override;

private:
    void runPending();

    struct Pending {
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    QPointer<QQuickWindow> m_window;
    QList<Pending> m_pending;
};
