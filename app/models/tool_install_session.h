#pragma once

#include "models/event_stream.h"
#include "models/tool_install_progress.h"

#include <QCoroTask>
#include <functional>

// The handle of a long operation (install, uninstall, git set-up, clone). It comes back with
// the work already running; the events arrive through `progress`, one listener, then the end.
// Producers build it with InstallSessionRun.
class ToolInstallSession {
public:
    using CancelRequest = std::function<void()>;

    ToolInstallSession(EventStream<ToolInstallProgress> progress, CancelRequest requestCancel)
        : m_progress(std::move(progress)), m_requestCancel(std::move(requestCancel)) {}

    const EventStream<ToolInstallProgress>& progress() const { return m_progress; }
    // False for operations that cannot be stopped; their consumers hide the cancel action.
    bool canCancel() const { return static_cast<bool>(m_requestCancel); }
    // Asks the operation to stop. Repeats and requests after the end are ignored.
    void requestCancel() const {
        if (m_requestCancel)
            m_requestCancel();
    }

    // Reads every event until the end (each is handed to `onEvent` first) and answers the
    // outcome: the state of the last final event. A stream that ends without one, or with an
    // error, is a failure.
    static QCoro::Task<DeveloperToolInstallState>
    outcome(ToolInstallSession session, std::function<void(const ToolInstallProgress&)> onEvent = {});

private:
    EventStream<ToolInstallProgress> m_progress;
    CancelRequest m_requestCancel;
};
