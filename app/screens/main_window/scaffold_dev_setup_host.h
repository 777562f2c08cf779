/*
 * Declares the adapter that lets code written against DevSetupHost work on a
 * MainScaffoldController, which it needs for its whole life.
 */
#pragma once

#include "screens/common/dev_setup_host.h"

class MainScaffoldController;

// The host over the main window's state.
class ScaffoldDevSetupHost final : public DevSetupHost {
    Q_OBJECT
public:
    explicit ScaffoldDevSetupHost(MainScaffoldController* scaffold, QObject* parent = nullptr);

    std::optional<DeveloperWorkspaceSnapshot> currentSnapshot() const override;
    bool toolCheckRequired() const override;
    void requestToolCheck() override;
    std::optional<QString> projectFilter() const override;
    void setProjectFilter(std::optional<QString> projectId) override;
    QSet<QString> verifyingExecutables() const override;
    void configureGit() override;
    void showGitlabTokenInfo() override;
    void openInstallTaskDetails(std::shared_ptr<ToolInstallTask> task) override;

private:
    // Not owned, and a plain pointer: it does not turn null when the scaffold is destroyed, so the
    // scaffold has to outlive this host.
    MainScaffoldController* m_scaffold;
};
