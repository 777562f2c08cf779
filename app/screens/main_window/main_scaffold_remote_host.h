#pragma once

#include "screens/common/remote_development_section_host.h"
#include "screens/main_window/main_scaffold_controller.h"

#include <QPointer>

class MissingDevToolsDialogController;

// The main window as the remote development section sees it.
class MainScaffoldRemoteHost : public RemoteDevelopmentSectionHost {
    Q_OBJECT
    Q_PROPERTY(MainScaffoldController* scaffold READ scaffold WRITE setScaffold NOTIFY scaffoldChanged FINAL)
public:
    explicit MainScaffoldRemoteHost(QObject* parent = nullptr);

    MainScaffoldController* scaffold() const { return m_scaffold; }
    void setScaffold(MainScaffoldController* scaffold);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    QCoro::Task<> refreshTools() override;
    void createProject() override;
    QCoro::Task<> showMissingTools(std::optional<WorkspaceProject> project,
                                   QList<DeveloperToolStatus> tools) override;
    bool openUrl(const QUrl& url, const QString& label) override;
    QCoro::Task<> openOverview(QUrl url, QString label) override;

    // The missing-tools dialog's content for these tools, without the choice to go on anyway.
    static MissingDevToolsDialogController* missingToolsModel(const QList<DeveloperToolStatus>& tools);

Q_SIGNALS:
    void scaffoldChanged();

private:
    QPointer<MainScaffoldController> m_scaffold;
};
