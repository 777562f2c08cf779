#pragma once

#include "screens/common/projects_section_host.h"

#include <QPointer>

class MainScaffoldController;

// The main window as the projects section's host: its snapshot holder, restarts, sections,
// shared reload flag and browser opener.
class MainScaffoldProjectsHost : public ProjectsSectionHost {
    Q_OBJECT
public:
    explicit MainScaffoldProjectsHost(MainScaffoldController& scaffold, QObject* parent = nullptr);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    void applySnapshot(DeveloperWorkspaceSnapshot snapshot) override;
    QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how) override;
    void activateDevSetupTab(QString projectId) override;
    void showSettingsSection() override;
    bool organizationsReloading() const override;
    void setOrganizationsReloading(bool reloading) override;
    bool openUrl(const QUrl& url, const QString& label) override;

private:
    // Followed while the window exists.
    QPointer<MainScaffoldController> m_scaffold;
};
