#pragma once

#include "models/developer_tool_status.h"
#include "models/developer_workspace_snapshot.h"
#include "models/tool_install_session.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class DeveloperWorkspaceService;
class ServiceLocator;
class ToolInstallQueueService;
class ToolInstallTask;
class ToolStatusCache;

// What the dev setup section asks of the services: the tool jobs it hands to the install queue,
// the tool facts its dialogs show and the desktop calls. Tests give fakes.
class DevSetupServices {
public:
    virtual ~DevSetupServices() = default;

    virtual ToolInstallQueueService& queue() = 0;
    // Sessions, made only when the queue starts the job.
    virtual ToolInstallSession installTool(const QString& executable) = 0;
    virtual ToolInstallSession uninstallTool(const QString& executable) = 0;
    // The editor extension; `update` installs over the present version.
    virtual ToolInstallSession installCorvanaExtension(bool update) = 0;
    virtual bool supportsToolUninstall(const QString& executable) const = 0;
    virtual QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus tool) = 0;
    virtual QCoro::Task<bool> openManualHomebrewInstallTerminal() = 0;
    virtual QCoro::Task<bool> revealPathInFileManager(QString path) = 0;
    virtual std::optional<QDateTime> toolStatusesSavedAt() const = 0;
    // A notification whose tap runs `onOpen`.
    virtual void notify(const QString& title, const QString& message, std::function<void()> onOpen) = 0;
    virtual QCoro::Task<> reportProjectSetupTools(QString projectId, bool ready, QJsonArray tools) = 0;
};

// The workspace behind the section's jobs and tool facts, and the machine it runs on.
struct DevSetupWorkspace {
    DeveloperWorkspaceService& facade;
    // When the stored tool statuses were written, which the facade does not tell.
    const ToolStatusCache& toolStatuses;
    HostInfo host;
    SystemPaths paths;
};

// The production services over the locator's workspace (screens/default_dev_setup_services.cpp).
std::unique_ptr<DevSetupServices> defaultDevSetupServices(ServiceLocator& services);
