#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the extension installer needs of the remote-development side's code-server
// controller. The controller is registered after the workspace service is made, so callers
// hand over a lookup that is asked at each use rather than the controller itself.
struct CodeServerControls {
    // The extensions folder that every code-server of the app shares; not created here.
    std::function<QCoro::Task<QString>()> sharedExtensionsDirectoryPath;
    // Stops the running local code-server instances, one after another; throws when the
    // remote-development child refuses or does not answer in time.
    std::function<QCoro::Task<>()> stopAllLocal;
};

// None while no code-server controller is registered.
using CodeServerControlsLookup = std::function<std::optional<CodeServerControls>()>;

// The shared code-server extensions folder, or none while no controller is registered.
QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControlsLookup lookup);
