#pragma once

#include "screens/common/snapshot_restart.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class AuthSessionService;
class PlatformBackendClient;
class UiShell;
class WorkspaceSnapshotNotifier;

// The main window as the features it shows see it: its snapshot holder, its sections and the
// few window actions a section starts. The main window's controller is the one implementation;
// a feature holds this, never the controller, so the window may include its features and no
// feature includes the window.
class MainWindowScaffold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window's controller is the one")

public:
    // In index order; the index is what QML and the section titles use.
    enum class DesktopSection { projects, remoteDevelopment, devSetup, settings };
    Q_ENUM(DesktopSection)

    using QObject::QObject;

    virtual WorkspaceSnapshotNotifier* workspace() const = 0;
    // Shows a section as it is, without the refresh that selecting it from the sidebar runs.
    virtual void showSection(DesktopSection section) = 0;
    virtual void activateDevSetupTab(std::optional<QString> projectId = std::nullopt) = 0;
    virtual QCoro::Task<> restartWorkspaceSnapshot(SnapshotRestart how = {}) = 0;
    virtual QCoro::Task<> selectOrganization(QString organizationId) = 0;
    virtual void showOrganizationSwitcher() = 0;
    virtual void reloadWorkspace() = 0;
    virtual void logout() = 0;
    // Opens a web page, or says in the message bar that it could not; false then.
    virtual bool openUrl(const QUrl& url, const QString& label) = 0;

    // The shell this window shows in, the session it shows and the session's backend client.
    virtual UiShell& shell() const = 0;
    virtual AuthSessionService& session() const = 0;
    virtual PlatformBackendClient& backend() const = 0;
};
