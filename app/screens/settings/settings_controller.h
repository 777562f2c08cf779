#pragma once

#include "screens/common/main_window_scaffold.h"
#include "screens/settings/settings_section_services.h"
#include "services/workspace/project_launch_tool_option.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class AuthSessionService;
class DeveloperWorkspaceService;
class MacOsICloudPath;
class NativePlatformShell;
class ProcessRunner;
class RdpSettingsController;
class UiShell;

// The settings pane: the user card, the selected organization, the workspace settings (default
// launch tool, workspace root), the RDP block, links, the update check and the version. It is
// hosted on the route "/settings" and in the main window's settings section; with `window` set
// it hands sign-out, the organization switch and a new workspace root to the main window.
// Every action checks after each wait that the pane still exists and otherwise ends quietly.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MainWindowScaffold* window READ window WRITE setWindow NOTIFY changed FINAL)
    Q_PROPERTY(RdpSettingsController* rdp READ rdp CONSTANT FINAL)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY changed FINAL)
    Q_PROPERTY(QString userName READ userName NOTIFY changed FINAL)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed FINAL)
    Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY changed FINAL)
    Q_PROPERTY(bool hasOrganization READ hasOrganization NOTIFY changed FINAL)
    Q_PROPERTY(QString organizationName READ organizationName NOTIFY changed FINAL)
    Q_PROPERTY(QString organizationLine READ organizationLine NOTIFY changed FINAL)
    Q_PROPERTY(QString organizationLogoSource READ organizationLogoSource NOTIFY changed FINAL)
    Q_PROPERTY(bool loadingWorkspaceSettings READ loadingWorkspaceSettings NOTIFY changed FINAL)
    Q_PROPERTY(bool savingWorkspaceRoot READ savingWorkspaceRoot NOTIFY changed FINAL)
    Q_PROPERTY(bool checkingForUpdates READ checkingForUpdates NOTIFY changed FINAL)
    Q_PROPERTY(bool workspaceRootICloudSynced READ workspaceRootICloudSynced NOTIFY changed FINAL)
    Q_PROPERTY(QString workspaceRoot READ workspaceRoot NOTIFY changed FINAL)
    Q_PROPERTY(bool hasInstalledLaunchTools READ hasInstalledLaunchTools NOTIFY changed FINAL)
    Q_PROPERTY(QString defaultToolLabel READ defaultToolLabel NOTIFY changed FINAL)
    Q_PROPERTY(QString defaultToolIconSource READ defaultToolIconSource NOTIFY changed FINAL)
    Q_PROPERTY(QString openInFileManagerLabel READ openInFileManagerLabel CONSTANT FINAL)
    Q_PROPERTY(QString copyPathLabel READ copyPathLabel CONSTANT FINAL)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT FINAL)
    Q_PROPERTY(QString version READ version CONSTANT FINAL)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT FINAL)

public:
    // Starts loading the workspace settings. QML's constructor is in screens/screen_registration.cpp.
    explicit SettingsController(QObject* parent = nullptr);
    SettingsController(std::unique_ptr<SettingsSectionServices> services, UiShell& shell,
                       QObject* parent = nullptr);
    ~SettingsController() override;

    // The app's resource picture of an asset path, or "" when the app carries none.
    static QString assetSource(const QString& asset);

    MainWindowScaffold* window() const { return m_window; }
    void setWindow(MainWindowScaffold* window);
    RdpSettingsController* rdp() const { return m_rdp; }
    QString userInitials() const;
    QString userName() const;
    QString userEmail() const;
    QString avatarSource() const;
    bool hasOrganization() const;
    QString organizationName() const;
    QString organizationLine() const;
    QString organizationLogoSource() const;
    bool loadingWorkspaceSettings() const { return m_loadingWorkspaceSettings; }
    bool savingWorkspaceRoot() const { return m_savingWorkspaceRoot; }
    bool checkingForUpdates() const { return m_checkingForUpdates; }
    bool workspaceRootICloudSynced() const { return m_workspaceRootICloudSynced; }
    QString workspaceRoot() const { return m_workspaceRoot; }
    bool hasInstalledLaunchTools() const { return !m_installedLaunchTools.isEmpty(); }
    QString defaultToolLabel() const;
    QString defaultToolIconSource() const;
    QString defaultToolExecutable() const { return m_defaultToolExecutable; }
    QString openInFileManagerLabel() const;
    QString copyPathLabel() const;
    QString versionLabel() const;
    QString version() const;
    QString buildNumber() const;

    Q_INVOKABLE void editUser();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void openOrganizationSwitcher();
    Q_INVOKABLE void selectDefaultTool();
    Q_INVOKABLE void editWorkspaceRoot();
    Q_INVOKABLE void copyWorkspaceRoot();
    Q_INVOKABLE void openWorkspaceRootInFileManager();
    Q_INVOKABLE void openWebPanel();
    Q_INVOKABLE void openWiki();
    Q_INVOKABLE void checkForUpdates();

    // Awaitable forms for the flows and tests.
    QCoro::Task<> loadWorkspaceSettings();
    QCoro::Task<> editWorkspaceRootNow();
    QCoro::Task<> checkForUpdatesNow();
    QCoro::Task<> selectDefaultToolNow();
    QCoro::Task<> logoutNow();

Q_SIGNALS:
    void changed();

private:
    void openPage(const QUrl& url, const QString& failureText);
    QString storedDefaultTool() const;

    std::unique_ptr<SettingsSectionServices> m_services;
    QPointer<AuthSessionService> m_session;
    // The root and the default tool belong to the facade: used only while it is there.
    QPointer<DeveloperWorkspaceService> m_workspace;
    QPointer<MainWindowScaffold> m_window;
    UiShell& m_shell;
    RdpSettingsController* m_rdp = nullptr;
    std::shared_ptr<ProcessRunner> m_runner;
    std::shared_ptr<MacOsICloudPath> m_iCloudPath;
    std::shared_ptr<NativePlatformShell> m_platformShell;
    bool m_loadingWorkspaceSettings = true;
    bool m_savingWorkspaceRoot = false;
    bool m_checkingForUpdates = false;
    bool m_workspaceRootICloudSynced = false;
    QString m_workspaceRoot;
    QString m_defaultToolExecutable = QStringLiteral("cursor");
    QList<ProjectLaunchToolOption> m_installedLaunchTools;
};
