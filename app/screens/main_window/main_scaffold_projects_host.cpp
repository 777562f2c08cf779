/*
 * Passes the projects section's calls on to the main window: each override checks the guarded
 * pointer to the scaffold controller and forwards to it. Once the window is gone, reads give
 * nullopt or false and commands do nothing. News travels the other way, as controller signals
 * relayed to whoever listens to this host. No state is kept here beyond that pointer.
 */
#include "screens/main_window/main_scaffold_projects_host.h"

#include "screens/main_window/main_scaffold_controller.h"

MainScaffoldProjectsHost::MainScaffoldProjectsHost(MainScaffoldController& scaffold, QObject* parent)
    : ProjectsSectionHost(parent), m_scaffold(&scaffold) {
    connect(m_scaffold, &MainScaffoldController::workspaceChanged, this,
            &ProjectsSectionHost::snapshotChanged);
    // A session change is relayed as a snapshot change too, so listeners read currentSnapshot
    // again after either.
    connect(m_scaffold, &MainScaffoldController::sessionChanged, this, &ProjectsSectionHost::snapshotChanged);
    connect(m_scaffold, &MainScaffoldController::organizationsReloadingChanged, this,
            &ProjectsSectionHost::organizationsReloadingChanged);
}

std::optional<DeveloperWorkspaceSnapshot> MainScaffoldProjectsHost::currentSnapshot() const {
    // Nullopt means either that the window is gone or that it holds no snapshot; callers cannot
    // tell which.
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
