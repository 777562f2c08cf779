/*
 * Shows queued messages one after another. A new message starts at once only when the bar is idle;
 * the timer's end and the close button both go through hideCurrent, which starts the next one.
 */
#include "message_bar_host.h"

#include "shell/ui_shell.h"

#include <QJSEngine>

MessageBarHost::MessageBarHost(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBarHost::hideCurrent);
}

MessageBarHost* MessageBarHost::create(QQmlEngine*, QJSEngine*) {
    MessageBarHost* host = &UiShell::current().messageBars();
    // The shell owns the bar, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

void MessageBarHost::show(const QString& text, std::chrono::milliseconds duration) {
    m_queue.append({text, duration});
    if (!m_showing)
        showNext();
}

void MessageBarHost::hideCurrent() {
    m_timer.stop();
    m_showing = false;
    // showNext emits `changed` itself, so the signal below is only for an emptied queue.
    if (!m_queue.isEmpty()) {
        showNext();
        return;
    }
    Q_EMIT changed();
}

void MessageBarHost::clear() {
    m_queue.clear();
    m_timer.stop();
    m_showing = false;
    Q_EMIT changed();
}

void MessageBarHost::showNext() {
    // takeFirst needs a non-empty queue; both callers make sure of that.
    const Message message = m_queue.takeFirst();
    m_text = message.text;
    m_showing = true;
    ++m_serial;
    m_timer.start(message.duration);
    Q_EMIT changed();
}
