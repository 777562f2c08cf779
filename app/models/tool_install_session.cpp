#include "models/tool_install_session.h"

QCoro::Task<DeveloperToolInstallState>
ToolInstallSession::outcome(ToolInstallSession session,
                            std::function<void(const ToolInstallProgress&)> onEvent) {
    std::optional<DeveloperToolInstallState> last;
    try {
        while (auto event = co_await session.progress().next()) {
            if (onEvent)
                onEvent(*event);
            // A late running event (an output line after the result) does not undo the result.
            if (event->isFinal())
                last = event->state;
        }
    } catch (...) {
        co_return DeveloperToolInstallState::failure;
    }
    co_return last.value_or(DeveloperToolInstallState::failure);
}
