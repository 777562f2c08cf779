/*
 * Answers the shared extensions folder, treating an unset lookup the same as one that finds no
 * controller.
 */
#include "services/cli/code_server_controls.h"

QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControlsLookup lookup) {
    CodeServerControls* controls = lookup ? lookup() : nullptr;
    if (!controls)
        co_return std::nullopt;
    const QString folder = co_await controls->sharedExtensionsDirectoryPath();
    co_return folder;
}
