#pragma once

#include "models/developer_tool_status.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <optional>

class DevSetupHost;
class DevSetupServices;
class ToolInstallTask;
class ToolSettingsDialogController;
class UiShell;

// The answers of the Homebrew consent.
enum class BrewInstallConsent { proceed, manual, cancelled };

// The dialogs the dev setup section opens around one tool (its settings with the uninstall,
// the plug-in versions, the explanation of a tool this computer cannot run, the Homebrew
// consent) and the project filter's picker. Each flow ends quietly once the section is gone.
class DevSetupDialogs : public QObject {
    Q_OBJECT
public:
    using TaskPtr = std::shared_ptr<ToolInstallTask>;

    DevSetupDialogs(DevSetupServices& services, DevSetupHost* host, UiShell& shell,
                    QObject* parent = nullptr);
    ~DevSetupDialogs() override;

    QCoro::Task<> showToolSettings(DeveloperToolStatus tool);
    QCoro::Task<bool> confirmToolUninstall(DeveloperToolStatus tool);
    TaskPtr uninstallTool(const DeveloperToolStatus& tool);
    QCoro::Task<> showAsdfPluginVersions(DeveloperToolStatus tool);
    QCoro::Task<> explainUnsupportedTool(DeveloperToolStatus tool);
    QCoro::Task<std::optional<BrewInstallConsent>> confirmHomebrewInstall();
    QCoro::Task<> chooseProjectFilter();

private:
    QCoro::Task<std::optional<QVariant>> present(QString view, QObject* dialog, bool dismissible = true);
    QCoro::Task<> revealPath(QString path);
    QCoro::Task<> uninstallFromSettings(DeveloperToolStatus tool,
                                        QPointer<ToolSettingsDialogController> settings);
    void showMessage(const QString& text);

    DevSetupServices* m_services;
    QPointer<DevSetupHost> m_host;
    UiShell* m_shell;
};
