#pragma once

#include "services/install/docker_desktop_scripts.h"
#include "services/install/macos_privileged_shell_service.h"
#include "services/install/shell_script_runner.h"
#include "system/clock.h"
#include "system/host_info.h"
#include "system/system_paths.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class HttpClient;

// The Homebrew installer the app runs by itself: a fixed revision, checked against its
// SHA-256 before it runs (build settings HOMEBREW_INSTALLER_COMMIT and HOMEBREW_INSTALLER_SHA256).
struct HomebrewInstallerPin {
    QUrl url;
    // Lower-case hex; empty when the build names none, which refuses the automatic install.
    QString sha256;

    static HomebrewInstallerPin fromBuildSettings();
    bool isConfigured() const { return url.isValid() && !url.isEmpty() && sha256.size() == 64; }
};

struct MacOsInstallStepLimits {
    // The Terminal fallback asks whether the tool is there at this interval, up to the limit.
    std::chrono::milliseconds terminalPollInterval = std::chrono::seconds(3);
    std::chrono::milliseconds terminalWaitLimit = std::chrono::seconds(900);
    std::chrono::milliseconds installerDownloadTimeout = std::chrono::seconds(60);
};

// What a step runner gets from the session that runs it.
struct InstallStepContext {
    ShellScriptRunner::LineCallback onLine;
    ShellScriptRunner::ProcessCallback onProcess;
    // The user cancelled: stop waiting and answer.
    std::function<bool()> isCancelled;
};

// The two steps that may need administrator rights: making sure Homebrew is installed and
// installing and starting Docker Desktop. Both skip what is already there, run the installer as
// the user when sudo credentials are cached, else through the administrator dialog, and when
// that does not leave the tool installed, open a Terminal window for the user and wait for it.
// Homebrew's installer, in the dialog and in Terminal alike, is only ever the pinned revision
// whose SHA-256 matched.
class MacOsInstallStepRunner {
public:
    using Limits = MacOsInstallStepLimits;
    using InstalledCheck = std::function<QCoro::Task<bool>()>;

    struct Dependencies {
        const ShellScriptRunner* scripts = nullptr;
        const MacOsPrivilegedShellService* privileged = nullptr;
        HttpClient* http = nullptr;
        const Clock* clock = nullptr;
        SystemPaths paths = SystemPaths(QString());
        HostInfo host;
        HomebrewInstallerPin homebrewInstaller;
        // Docker's daemon wait; tests shorten it.
        int dockerDaemonWaitSeconds = 300;
        QString dockerDaemonPollSeconds = QStringLiteral("3");
    };

    struct FallbackTexts {
        QString dialogMessage;
        QString waitingMessage;
        QString fallbackMessage;
        QString terminalCommand;
        QString timeoutMessage;
        // Called once Terminal was asked to run `terminalCommand`.
        std::function<void()> terminalOpened{};
    };
    static FallbackTexts homebrewTexts(const QString& terminalCommand);
    static FallbackTexts dockerDesktopTexts();

    explicit MacOsInstallStepRunner(Dependencies dependencies, Limits limits = {});

    // Exit codes, as a script step's.
    QCoro::Task<int> runMacOsBrewEnsureStep(InstallStepContext context) const;
    QCoro::Task<int> runMacOsDockerInstallStep(InstallStepContext context) const;
    // 0 when the tool is present at the end, else 1.
    QCoro::Task<int> runMacOsPrivilegedWithTerminalFallback(FallbackTexts texts, QString script,
                                                            InstalledCheck installed,
                                                            InstallStepContext context) const;

    QCoro::Task<bool> macOsDockerAppInstalled() const;
    DockerDesktopScripts dockerScripts() const;

    // The Homebrew install script run by the app itself: nothing when brew is already there,
    // else the verified installer at `installerPath`, non-interactively.
    static QString homebrewInstallScript(const QString& installerPath);

private:
    // Downloads the pinned installer into `folder` and checks it; the path, or empty after
    // telling the user why not.
    QCoro::Task<QString> fetchHomebrewInstaller(QString folder, ShellScriptRunner::LineCallback onLine) const;
    QCoro::Task<bool> checkQuietly(InstalledCheck installed) const;

    Dependencies m_deps;
    Limits m_limits;
};
