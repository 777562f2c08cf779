#pragma once

#include "screens/common/remote_development_section_host.h"
#include "screens/main_window/main_scaffold_controller.h"

#include <QPointer>

class MissingDevToolsDialogController;

// The main window as the remote development section sees it.
class MainScaffoldRemoteHost : public RemoteDevelopmentSectionHost {
    Q_OBJECT
public:
    explicit MainScaffoldRemoteHost(MainScaffoldController& scaffold, QObject* parent = nullptr);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    QCoro::Task<> refreshTools() override;
    void createProject() override;
    QCoro::Task<> showMissingTools(std::optional<WorkspaceProject> project,
                                   QList<DeveloperToolStatus> tools) override;
    bool openUrl(const QUrl& url, const QString& label) override;
    QCoro::Task<> openOverview(QUrl url, QString label) override;

    // The missing-tools dialog's content for these tools, without the choice to go on anyway.
    static MissingDevToolsDialogController* missingToolsModel(const QList<DeveloperToolStatus>& tools);

private:
    // Followed while the window exists.
    QPointer<MainScaffoldController> m_scaffold;
};
