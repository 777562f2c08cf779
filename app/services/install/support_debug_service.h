#pragma once

#include "services/install/install_failure_reporter.h"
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
class SupportDebugService : public QObject, public InstallFailureReporter {
    Q_OBJECT
public:
    // Where failures are sent; the app's error reporting (SentryBootstrap) unless a test gives
    // its own.
    class ErrorReporting {
    public:
        virtual ~ErrorReporting() = default;
        virtual QCoro::Task<> captureException(std::exception_ptr error, QString message) = 0;
        virtual QCoro::Task<> captureInstallFailure(QString message, QString report, QString executable) = 0;

    protected:
        ErrorReporting() = default;
        ErrorReporting(const ErrorReporting&) = default;
        ErrorReporting& operator=(const ErrorReporting&) = default;
    };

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
        // SentryBootstrap's when none.
        ErrorReporting* errorReporting = nullptr;
    };

    explicit SupportDebugService(Dependencies dependencies, QObject* parent = nullptr);

    // Never fails: a report that cannot be written is itself reported.
    QCoro::Task<> reportInstallFailure(std::shared_ptr<ToolInstallTask> task) override;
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
