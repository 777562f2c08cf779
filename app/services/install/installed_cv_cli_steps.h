#pragma once

#include "services/install/install_step.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// The command-line tool's steps while it is installed, which replace its ordinary install list.
// CvCliTool answers from its own domain.
class InstalledCvCliSteps {
public:
    virtual ~InstalledCvCliSteps() = default;
    // The update, or only the PATH block; none when the tool is not installed.
    virtual QCoro::Task<std::optional<QList<InstallStep>>> installedCvCliSteps() const = 0;

protected:
    InstalledCvCliSteps() = default;
    InstalledCvCliSteps(const InstalledCvCliSteps&) = default;
    InstalledCvCliSteps& operator=(const InstalledCvCliSteps&) = default;
};
