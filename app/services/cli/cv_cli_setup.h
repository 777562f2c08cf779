#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

// The command-line tool and its agent plug-in made ready on this computer (CvCliTool); tests
// script the outcome.
class CvCliSetup {
public:
    using Log = std::function<void(const QString&)>;

    virtual ~CvCliSetup() = default;
    // Whether the tool is installed at the end; its install's lines go to `log`.
    virtual QCoro::Task<bool> ensureCvCliInstalled(Log log,
                                                   std::function<bool()> shouldCancel = {}) const = 0;
    // Never fails; what goes wrong is said through `log`.
    virtual QCoro::Task<> ensureAgentPluginInstalled(Log log) const = 0;

protected:
    CvCliSetup() = default;
    CvCliSetup(const CvCliSetup&) = default;
    CvCliSetup& operator=(const CvCliSetup&) = default;
};
