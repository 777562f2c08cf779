#pragma once

#include "services/install/tool_install_task.h"
#include "system/clock.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class NativePlatformShell;

// Writes a plain-text debug report when a queued install or uninstall fails, attaches its path
// to the job so the queue's details can show it, and sends the failure with the report to
// error reporting. Reports hold no secret: token-like text is masked before anything is written.
class SupportDebugService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        SystemPaths paths = SystemPaths(QString());
        HostInfo host;
        const Clock* clock = nullptr;
        // Shows a report in the file manager; none answers false.
        const NativePlatformShell* shell = nullptr;
        // What the service keeps alive for the pointers above.
        std::vector<std::shared_ptr<const void>> owned;
        // The app's version label; AppVersionInfo's when none.
        std::function<QString()> versionLabel;
        // The operating system's version text and locale name; the running system's when empty.
        QString osVersion;
        QString localeName;
        // Error reporting; SentryBootstrap's when none.
        std::function<QCoro::Task<>(std::exception_ptr error, QString message)> captureException;
        std::function<QCoro::Task<>(QString message, QString report, QString executable)>
            captureInstallFailure;
    };

    explicit SupportDebugService(Dependencies dependencies, QObject* parent = nullptr);

    // Never fails: a report that cannot be written is itself reported.
    QCoro::Task<> reportInstallFailure(std::shared_ptr<ToolInstallTask> task);
    QString buildDebugReport(const ToolInstallTask& task) const;
    // Writes into a new file below the support folder and answers its path; a name that exists
    // already (two failures within one second) gets "-2", "-3"... Throws on a file system error.
    QCoro::Task<QString> writeDebugReport(const ToolInstallTask& task, QString report) const;
    QString _supportDirectoryPath() const;
    // The file name without its folder and without the counter.
    QString reportFileName(const QString& executable) const;
    QCoro::Task<bool> revealInFileManager(QString path) const;

    // ISO 8601 local date and time with milliseconds, no zone.
    static QString isoLocal(const QDateTime& time);

private:
    Dependencies m_deps;
};
