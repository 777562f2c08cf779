#include "services/cli/code_server_controls.h"

QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControlsLookup lookup) {
    const std::optional<CodeServerControls> controls = lookup ? lookup() : std::nullopt;
    if (!controls || !controls->sharedExtensionsDirectoryPath)
        co_return std::nullopt;
    const QString folder = co_await controls->sharedExtensionsDirectoryPath();
    co_return folder;
}
