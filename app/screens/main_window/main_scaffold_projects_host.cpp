#include "screens/main_window/main_scaffold_projects_host.h"

#include "screens/main_window/main_scaffold_controller.h"

void MainScaffoldProjectsHost::setScaffold(MainScaffoldController* scaffold) {
    if (m_scaffold == scaffold)
        return;
    if (m_scaffold)
        disconnect(m_scaffold, nullptr, this, nullptr);
    m_scaffold = scaffold;
    if (m_scaffold) {
        connect(m_scaffold, &MainScaffoldController::workspaceChanged, this,
                &ProjectsSectionHost::snapshotChanged);
        connect(m_scaffold, &MainScaffoldController::sessionChanged, this,
                &ProjectsSectionHost::snapshotChanged);
        connect(m_scaffold, &MainScaffoldController::organizationsReloadingChanged, this,
                &ProjectsSectionHost::organizationsReloadingChanged);
    }
    Q_EMIT scaffoldChanged();
    Q_EMIT snapshotChanged();
}

std::optional<DeveloperWorkspaceSnapshot> MainScaffoldProjectsHost::currentSnapshot() const {
    return m_scaffold ? m_scaffold->workspace()->snapshot() : std::nullopt;
}

void MainScaffoldProjectsHost::applySnapshot(DeveloperWorkspaceSnapshot snapshot) {
    if (m_scaffold)
        m_scaffold->workspace()->applySnapshot(std::move(snapshot));
}

QCoro::Task<> MainScaffoldProjectsHost::restartWorkspaceSnapshot(SnapshotRestart how) {
    if (m_scaffold)
        co_await m_scaffold->restartWorkspaceSnapshot(how);
}

void MainScaffoldProjectsHost::activateDevSetupTab(QString projectId) {
    if (m_scaffold)
        m_scaffold->activateDevSetupTab(std::move(projectId));
}

void MainScaffoldProjectsHost::showSettingsSection() {
    if (m_scaffold)
        m_scaffold->selectSection(int(MainScaffoldController::DesktopSection::settings));
}

bool MainScaffoldProjectsHost::organizationsReloading() const {
    return m_scaffold && m_scaffold->organizationsReloading();
}

void MainScaffoldProjectsHost::setOrganizationsReloading(bool reloading) {
    if (m_scaffold)
        m_scaffold->setOrganizationsReloading(reloading);
}

bool MainScaffoldProjectsHost::openUrl(const QUrl& url, const QString& label) {
    return m_scaffold && m_scaffold->openUrl(url, label);
}
