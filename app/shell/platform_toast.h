#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

// One notification, shown as an in-app card or as a system notification. It finishes exactly
// once (timed out, closed, opened, pushed out or dismissed); `onClosed` runs at that moment.
class PlatformToast {
public:
    using Callback = std::function<void()>;
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    // Each toast gets a new process-wide id "toast-<n>".
    static std::shared_ptr<PlatformToast> make(QString title, QString message, Callback onOpen,
                                               Callback onClosed = {},
                                               std::chrono::milliseconds duration = defaultDuration);

    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    std::chrono::milliseconds duration() const { return m_duration; }
    bool isCompleted() const { return m_completed; }

    // Marks the toast finished and runs `onClosed`; later calls do nothing.
    void complete();
    // Runs `onOpen`, then completes.
    void open();

private:
    PlatformToast() = default;

    QString m_id;
    QString m_title;
    QString m_message;
    Callback m_onOpen;
    Callback m_onClosed;
    std::chrono::milliseconds m_duration = defaultDuration;
    bool m_completed = false;
};
