#include "host_window.h"

#include <QPointer>
#include <QWindow>

namespace {
QPointer<QWindow>& mainWindow() {
    static QPointer<QWindow> window;
    return window;
}
} // namespace

void setHostMainWindow(QWindow* window) { mainWindow() = window; }

void* hostCurrentMainWindow() { return mainWindow().data(); }

void hostShowWindow(void* handle) {
    QWindow* window = mainWindow().data();
    if (!handle || handle != window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

QSize initialWindowSize(QSize preferred, QSize minimum, QRect available) {
    if (!available.isValid())
        return preferred.expandedTo(minimum);
    return preferred.boundedTo(available.size()).expandedTo(minimum);
}
