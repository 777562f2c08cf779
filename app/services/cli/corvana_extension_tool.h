#pragma once

#include "models/developer_tool_status.h"
#include "models/editor_extension_status.h"
#include "models/tool_install_session.h"
#include "services/cli/corvana_extension_service.h"
#include "services/install/editor_extension_installs.h"
#include "services/tools/domain_tool_check.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

class VscodePluginVersionCheckService;

// The workspace's side of the editor extension: the catalogue check of "Wendmark Extension",
// the install and uninstall sessions, the install into one editor inside another session,
// and the source of the shared code-server extensions folder.
class CorvanaExtensionTool final : public EditorExtensionInstalls, public DomainToolCheck {
public:
    // The service's own instance works on every editor; `versionCheck` answers updates.
    CorvanaExtensionTool(CorvanaExtensionService::Dependencies dependencies, QString packageUrl,
                         VscodePluginVersionCheckService& versionCheck,
                         CorvanaExtensionService::Limits limits);

    QCoro::Task<DeveloperToolStatus> inspectCorvanaExtension() const;
    // The catalogue's entry of the extension, as the tool checks ask for it.
    QCoro::Task<DeveloperToolStatus> inspectCatalogueTool(std::optional<GitIdentity>) override {
        return inspectCorvanaExtension();
    }
    static QMap<QString, QString> extensionEditorMetadata(const QList<EditorExtensionStatus>& statuses);

    // Sessions without cancel; the work runs from the moment of the call.
    ToolInstallSession installCorvanaExtension(bool forceReinstall);
    ToolInstallSession uninstallCorvanaExtension() override;

    // Installs into the given editors with forced reinstall, reporting each line through
    // `report` while `cancelled` answers false. The caller judges the returned lines.
    QCoro::Task<QStringList>
    installCorvanaExtensionWithProgress(std::function<void(const QString&)> report, QStringList editors,
                                        std::function<bool()> cancelled) const override;

    std::unique_ptr<CorvanaExtensionService> createExtensionService(QStringList editors) const;

    const CorvanaExtensionService& extensionService() const { return *m_service; }

private:
    CorvanaExtensionService::Dependencies m_dependencies;
    QString m_packageUrl;
    VscodePluginVersionCheckService& m_versionCheck;
    CorvanaExtensionService::Limits m_limits;
    // Shared with running sessions, which may outlive a call.
    std::shared_ptr<CorvanaExtensionService> m_service;
};
