#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <memory>

class MainWindowFlowHost;
class MainWindowFlowServices;
class ToolInstallTask;
class UiShell;

// The main window beside the install queue: it opens the queue and a job's details, and when a
// job ends it re-checks the tools the job touched (marking them as being verified meanwhile),
// configures git after git was installed, and announces the end in a notification whose tap
// opens the details. It also opens the Docker Desktop confirmation for a job that asks for it.
// Everything it starts ends quietly once it (the main window) is gone.
class InstallCompletion : public QObject {
    Q_OBJECT
public:
    using TaskPtr = std::shared_ptr<ToolInstallTask>;

    InstallCompletion(MainWindowFlowServices& services, MainWindowFlowHost& host, UiShell& shell,
                      QObject* parent = nullptr);
    ~InstallCompletion() override;

    // Subscribes to the queue's two channels (once).
    void subscribe();

    void handleInstallTaskFinished(TaskPtr task);
    void handleInstallUserAction(TaskPtr task);
    // The tool's queued or running job, or none.
    TaskPtr installTaskFor(const QString& executable) const;

    QCoro::Task<> openInstallQueueDialog();
    QCoro::Task<> openInstallTaskDetails(TaskPtr task);

    QCoro::Task<> refreshInstalledToolStatus(QString executable);
    QCoro::Task<> refreshToolsAfterInstall(QString executable, bool related);
    QSet<QString> executablesPendingVerification(const QString& executable) const;
    void beginToolVerification(const QSet<QString>& executables);
    void endToolVerification(const QSet<QString>& executables);
    QSet<QString> verifyingExecutables() const { return m_verifying; }
    bool dockerDesktopDialogOpen() const { return m_dockerDesktopDialogOpen; }

Q_SIGNALS:
    void verifyingExecutablesChanged();

private:
    QCoro::Task<> showDockerDesktopDialog(std::shared_ptr<QMetaObject::Connection> watcher);

    MainWindowFlowServices& m_services;
    QPointer<MainWindowFlowHost> m_host;
    UiShell& m_shell;
    QSet<QString> m_verifying;
    QHash<QString, int> m_verificationCounts;
    bool m_dockerDesktopDialogOpen = false;
    QMetaObject::Connection m_finishedSubscription;
    QMetaObject::Connection m_userActionSubscription;
};

// Completes once the job is neither queued nor running.
QCoro::Task<> waitForInstall(std::shared_ptr<ToolInstallTask> task);
