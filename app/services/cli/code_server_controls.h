#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// What the extension installer needs of the remote-development side's code-server
// controller (CodeServerControllerService); tests answer with a fake.
class CodeServerControls {
public:
    virtual ~CodeServerControls() = default;
    // The extensions folder that every code-server of the app shares; not created here.
    virtual QCoro::Task<QString> sharedExtensionsDirectoryPath() const = 0;
    // Stops the running local code-server instances, one after another; throws when the
    // remote-development child refuses or does not answer in time.
    virtual QCoro::Task<> stopAllLocal() = 0;

protected:
    CodeServerControls() = default;
    CodeServerControls(const CodeServerControls&) = default;
    CodeServerControls& operator=(const CodeServerControls&) = default;
};

// The controller is registered after the workspace service is made, so callers hand over a
// lookup that is asked at each use rather than the controller itself. None while no
// code-server controller is registered.
using CodeServerControlsLookup = std::function<CodeServerControls*()>;

// The shared code-server extensions folder, or none while no controller is registered.
QCoro::Task<std::optional<QString>> sharedCodeServerExtensionsDirectory(CodeServerControlsLookup lookup);
