#pragma once

#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// Finds the desktop applications that have no command of their own (Claude, ChatGPT/Codex,
// Google Chrome) by their bundle folders and, on macOS, by Spotlight and the bundle's
// identifier. Spotlight and `defaults` exist only on macOS; elsewhere only the folders count.
class ApplicationLocator {
public:
    ApplicationLocator(const ProcessRunner& runner, SystemPaths paths, HostInfo host,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15));

    static bool isDesktopAppExecutable(const QString& id);
    static bool skipsCliVersionProbe(const QString& id);

    QCoro::Task<std::optional<QString>> resolveDesktopAppPath(QString id) const;
    QCoro::Task<bool> desktopAppIsInstalled(QString id) const;
    QCoro::Task<bool> isCodexLineageMacOsApp(QString path) const;
    QCoro::Task<std::optional<QString>> readMacOsBundleIdentifier(QString path) const;
    QCoro::Task<std::optional<QString>> resolveMacOsAppPathByBundleId() const;
    static bool desktopAppCandidateExists(const QString& path);

    // A Spotlight query that cannot be started fails these two calls.
    QCoro::Task<std::optional<QString>> resolveChromePath() const;
    QCoro::Task<bool> chromeIsInstalled() const;

    // IntelliJ IDEA has no version probe of its own; on Windows its version is read from the
    // executable's version resource. The check keeps that branch so that it reads the same on
    // every platform; no executable here has such a resource, so the version stays unknown.
    static std::optional<QString> readWindowsExecutableFileVersion() { return std::nullopt; }

private:
    QStringList desktopAppCandidates(const QString& id) const;
    QCoro::Task<ProcessResult> spotlight(QString bundleId, bool failWhenNotStarted) const;

    const ProcessRunner& m_runner;
    SystemPaths m_paths;
    HostInfo m_host;
    std::chrono::milliseconds m_timeout;
};
