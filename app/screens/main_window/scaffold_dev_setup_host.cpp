/*
 * Serves the developer setup screens from the main window's scaffold. Nothing but the scaffold
 * pointer is kept here: snapshot, filter and verification state are read from the scaffold, its
 * workspace or its flows at the moment of the call, and changes in them all come out as the one
 * changed signal. Git, token and install-detail requests are passed to the scaffold's flows and do
 * nothing while the scaffold has none.
 */
#include "screens/main_window/scaffold_dev_setup_host.h"

#include "screens/git/main_window_git_flows.h"
#include "screens/main_window/main_scaffold_controller.h"
#include "screens/main_window/main_window_flows.h"
#include "screens/queue/install_completion.h"
#include "shell/guarded_task.h"

// The scaffold must not be null: it is dereferenced at once for the connections, and again by the
// snapshot, tool check and filter methods without a test.
ScaffoldDevSetupHost::ScaffoldDevSetupHost(MainScaffoldController* scaffold, QObject* parent)
    : DevSetupHost(parent), m_scaffold(scaffold) {
    connect(scaffold->workspace(), &WorkspaceSnapshotNotifier::changed, this, &DevSetupHost::changed);
    connect(scaffold, &MainScaffoldController::workspaceChanged, this, &DevSetupHost::changed);
    connect(scaffold, &MainScaffoldController::sectionChanged, this, &DevSetupHost::changed);
    connect(scaffold, &MainScaffoldController::devSetupProjectFilterChanged, this, &DevSetupHost::changed);
    // This link is made only here, so the flows have to exist before this host does for a change
    // in the verified executables to be passed on.
    if (scaffold->flows())
        connect(&scaffold->flows()->installs(), &InstallCompletion::verifyingExecutablesChanged, this,
                &DevSetupHost::changed);
}

std::optional<DeveloperWorkspaceSnapshot> ScaffoldDevSetupHost::currentSnapshot() const {
    return m_scaffold->workspace()->snapshot();
}

bool ScaffoldDevSetupHost::toolCheckRequired() const { return m_scaffold->workspace()->toolCheckRequired(); }

void ScaffoldDevSetupHost::requestToolCheck() { m_scaffold->workspace()->requestToolCheck(); }

std::optional<QString> ScaffoldDevSetupHost::projectFilter() const {
    return m_scaffold->devSetupProjectFilter();
}

// No copy of the filter is kept: it goes to the scaffold with the activation of the tab, an empty
// optional included, and projectFilter() reads it back from there.
void ScaffoldDevSetupHost::setProjectFilter(std::optional<QString> projectId) {
    m_scaffold->activateDevSetupTab(std::move(projectId));
}

// The install, git and token flows belong to the main window.
QSet<QString> ScaffoldDevSetupHost::verifyingExecutables() const {
    return m_scaffold && m_scaffold->flows() ? m_scaffold->flows()->installs().verifyingExecutables()
                                             : QSet<QString>();
}

// The coroutine is started and not awaited, so this returns to its caller without the outcome.
void ScaffoldDevSetupHost::configureGit() {
    if (m_scaffold && m_scaffold->flows())
        startGuarded(&m_scaffold->flows()->git(), QStringLiteral("[GitSetup] Configuring git"),
                     [](QPointer<MainWindowGitFlows> git) { return git->configureGit(); });
}

void ScaffoldDevSetupHost::showGitlabTokenInfo() {
    if (m_scaffold && m_scaffold->flows())
        startGuarded(&m_scaffold->flows()->git(), QStringLiteral("[GitlabToken] The token dialog"),
                     [](QPointer<MainWindowGitFlows> git) { return git->showGitlabTokenInfo(); });
}

void ScaffoldDevSetupHost::openInstallTaskDetails(std::shared_ptr<ToolInstallTask> task) {
    // The lambda is mutable because it moves the captured task on; it can therefore hand the task
    // over only once.
    if (m_scaffold && m_scaffold->flows())
        startGuarded(&m_scaffold->flows()->installs(), QStringLiteral("[InstallQueue] The task details"),
                     [task = std::move(task)](QPointer<InstallCompletion> installs) mutable {
                         return installs->openInstallTaskDetails(std::move(task));
                     });
}
