#pragma once

#include "screens/common/projects_section_host.h"

#include <QPointer>

class MainScaffoldController;

// The main window as the projects section's host: its snapshot holder, restarts, sections,
// shared reload flag and browser opener.
class MainScaffoldProjectsHost : public ProjectsSectionHost {
    Q_OBJECT
    Q_PROPERTY(MainScaffoldController* scaffold READ scaffold WRITE setScaffold NOTIFY scaffoldChanged FINAL)
public:
    using ProjectsSectionHost::ProjectsSectionHost;

    MainScaffoldController* scaffold() const { return m_scaffold; }
    void setScaffold(MainScaffoldController* scaffold);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    void applySnapshot(DeveloperWorkspaceSnapshot snapshot) override;
    QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how) override;
    void activateDevSetupTab(QString projectId) override;
    void showSettingsSection() override;
    bool organizationsReloading() const override;
    void setOrganizationsReloading(bool reloading) override;
    bool openUrl(const QUrl& url, const QString& label) override;

Q_SIGNALS:
    void scaffoldChanged();

private:
    QPointer<MainScaffoldController> m_scaffold;
};
