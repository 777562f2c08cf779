/*
 * Brings Homebrew onto the machine and installs and starts Docker Desktop, as coroutines that
 * answer with an exit code. Both steps first ask whether there is anything to do, then hand a
 * script, texts and a presence check to one shared path: run the script as the user or through the
 * administrator dialog, and failing that open Terminal and poll the check. Homebrew's installer is
 * first downloaded and compared with the pin, into a temporary folder that lives as long as the
 * run or, if need be, until the Terminal's shell has taken it. A marker file in that folder tells
 * which.
 */
#include "services/install/macos_install_step_runner.h"

#include "core/fk_logger.h"
#include "system/http_client.h"
#include "utils/compile_time_env.h"
#include "utils/shell_quote.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// A blank setting and `not-configured` both come back empty, so callers need only one test for a
// value the build left out.
QString configured(const QString& name) {
    const QString value = CompileTimeEnv::buildSetting(name).trimmed();
    return value == QLatin1String("not-configured") ? QString() : value;
}

// The host must be a literal loopback address: QHostAddress parses addresses and resolves no
// names, so `localhost` does not pass.
bool isLoopbackHttp(const QUrl& url) {
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

// Terminal runs the same verified file. Its shell may start long after the window was asked
// for, so it first opens the file, then removes `pending` to say that it holds it; from then
// on it reads its own descriptor, and the file may go.
QString terminalInstallerCommand(const QString& installer, const QString& pending) {
    // `homebrew-install` fills $0, which makes the installer's path $1 and the marker $2. The &&
    // chain keeps the marker when the installer could not be opened, so its absence proves that
    // descriptor 3 is open.
    return QStringLiteral("/bin/bash -c 'exec 3<\"$1\" && rm -f -- \"$2\" && exec /bin/bash /dev/fd/3' "
                          "homebrew-install ") +
           shellQuote(installer) + QLatin1Char(' ') + shellQuote(pending);
}

// Keeps `folder` until the Terminal's shell holds its installer (`pending` is gone) or `limit`
// passed (the window was closed before its shell started, or never opened one); then it goes.
// Owned by the application, so that it goes at exit at the latest.
void keepUntilTerminalHoldsInstaller(std::shared_ptr<QTemporaryDir> folder, const QString& pending,
                                     std::chrono::milliseconds interval, std::chrono::milliseconds limit) {
    // The timer is parent, context and receiver of the connection at once. The lambda holds a
    // reference to the folder, so deleting the timer destroys the lambda and, with the last
    // reference, the folder on disk.
    auto* timer = new QTimer(QCoreApplication::instance());
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, folder, pending, elapsed, limit] {
        // The limit counts from this call, not from the opening of Terminal. With 3 s and 900 s
        // the folder goes at the first tick that finds the marker gone, or at about the 300th.
        if (QFileInfo::exists(pending) && elapsed.elapsed() < limit.count())
            return;
        timer->stop();
        timer->deleteLater(); // and the folder with the connection
    });
    timer->start(interval);
}
} // namespace

// Without a commit the URL stays empty and isConfigured() is false, so both settings are needed
// before anything is downloaded. The digest is lowered because it is later compared as text with
// toHex(), which writes lower-case digits.
HomebrewInstallerPin HomebrewInstallerPin::fromBuildSettings() {
    HomebrewInstallerPin pin;
    const QString commit = configured(QStringLiteral("HOMEBREW_INSTALLER_COMMIT"));
    if (!commit.isEmpty())
        pin.url = QUrl(
            QStringLiteral("https://raw.githubusercontent.com/Homebrew/install/%1/install.sh").arg(commit));
    pin.sha256 = configured(QStringLiteral("HOMEBREW_INSTALLER_SHA256")).toLower();
    return pin;
}

// The values are matched to FallbackTexts by position, and its text fields are all QString, so a
// swapped pair would still compile. The timeout text names 15 minutes outright, which is the
// default terminalWaitLimit of 900 s; change both together.
MacOsInstallStepRunner::FallbackTexts MacOsInstallStepRunner::homebrewTexts(const QString& terminalCommand) {
    return {
        QStringLiteral(
            "Homebrew wird installiert. Bitte bestätigen Sie das Administratorpasswort im macOS-Dialog."),
        QStringLiteral("Warte auf Abschluss der Homebrew-Installation im Terminal..."),
        QStringLiteral("Administrator-Dialog nicht verfügbar oder abgebrochen. Terminal wird mit dem "
                       "Homebrew-Installer geöffnet."),
        terminalCommand,
        QStringLiteral(
            "Homebrew-Installation im Terminal nicht rechtzeitig abgeschlossen (Timeout nach 15 Minuten).")};
}

MacOsInstallStepRunner::FallbackTexts MacOsInstallStepRunner::dockerDesktopTexts() {
    return {
        QStringLiteral("Docker Desktop wird installiert. Bitte bestätigen Sie das Administratorpasswort im "
                       "macOS-Dialog."),
        QStringLiteral("Warte auf Abschluss der Docker-Desktop-Installation im Terminal..."),
        QStringLiteral("Administrator-Dialog nicht verfügbar oder abgebrochen. Terminal wird mit dem "
                       "Docker-Desktop-Installer geöffnet."),
        DockerDesktopScripts::terminalCommand(),
        QStringLiteral(
            "Docker-Desktop-Installation im Terminal nicht rechtzeitig abgeschlossen (Timeout nach 15 "
            "Minuten).")};
}

// A missing clock is replaced here and a missing `http` makes the Homebrew download refuse, but
// `scripts` and `privileged` are used without a test and must be set and outlive the runner.
MacOsInstallStepRunner::MacOsInstallStepRunner(Dependencies dependencies, Limits limits)
    : m_deps(std::move(dependencies)), m_limits(limits) {
    if (!m_deps.clock)
        m_deps.clock = &Clock::system();
}

// The two fixed paths are tested as well because the PATH of the shell that runs this may not
// contain brew. The installer is the last command, so its exit code becomes the script's.
QString MacOsInstallStepRunner::homebrewInstallScript(const QString& installerPath) {
    return QStringLiteral("if command -v brew >/dev/null 2>&1 || [ -x /opt/homebrew/bin/brew ] || [ -x "
                          "/usr/local/bin/brew ]; then\n"
                          "  echo \"Homebrew ist bereits installiert.\"\n"
                          "  exit 0\n"
                          "fi\n"
                          "NONINTERACTIVE=1 /bin/bash ") +
           shellQuote(installerPath) + QLatin1Char('\n');
}

DockerDesktopScripts MacOsInstallStepRunner::dockerScripts() const {
    auto scripts = DockerDesktopScripts::forPaths(m_deps.paths, m_deps.host.isMacOs());
    scripts.daemonWaitSeconds = m_deps.dockerDaemonWaitSeconds;
    scripts.daemonPollSeconds = m_deps.dockerDaemonPollSeconds;
    return scripts;
}

QCoro::Task<bool> MacOsInstallStepRunner::macOsDockerAppInstalled() const {
    co_return m_deps.host.isMacOs() &&
        QDir(m_deps.paths.system(QStringLiteral("/Applications/Docker.app"))).exists();
}

// A check that throws, for instance because its probe could not start, is logged and counts as
// "not installed". Thus one failed probe does not end the Terminal wait; the next poll asks again.
QCoro::Task<bool> MacOsInstallStepRunner::checkQuietly(InstalledCheck installed) const {
    try {
        const bool present = co_await installed();
        co_return present;
    } catch (const std::exception& error) {
        FkLogger::warning(QStringLiteral("[Install] Installationsprüfung fehlgeschlagen: ") +
                          QString::fromUtf8(error.what()));
    }
    co_return false;
}

// The parameters are taken by value because the coroutine's frame must own them across every wait;
// `say` and `cancelled` refer to that frame's `context`.
QCoro::Task<int> MacOsInstallStepRunner::runMacOsPrivilegedWithTerminalFallback(
    FallbackTexts texts, QString script, InstalledCheck installed, InstallStepContext context) const {
    auto say = [&context](const QString& line) {
        if (context.onLine)
            context.onLine(line);
    };
    auto cancelled = [&context] { return context.isCancelled && context.isCancelled(); };

    const bool presentAtStart = co_await checkQuietly(installed);
    if (presentAtStart)
        co_return 0;

    // With cached sudo credentials the script runs as the user, and a sudo inside it needs no new
    // password. The dialog is considered only without them; if neither way is open, control goes
    // straight to Terminal.
    const bool cachedCredentials = co_await m_deps.privileged->hasCachedSudoCredentials();
    bool dialog = false;
    if (!cachedCredentials)
        dialog = co_await m_deps.privileged->canUsePrivilegedDialog();
    if (cachedCredentials || dialog) {
        int code = 0;
        if (cachedCredentials) {
            code = co_await m_deps.scripts->run(script, context.onLine, context.onProcess);
        } else {
            say(texts.dialogMessage);
            code =
                co_await m_deps.privileged->runElevatedShellScript(script, context.onLine, context.onProcess);
        }
        // Exit code 0 is taken as success at once. Any other code is weighed against the presence
        // check, since an installer can fail in a late step and still leave the tool in place.
        if (code == 0)
            co_return 0;
        const bool presentAfterRun = co_await checkQuietly(installed);
        if (presentAfterRun)
            co_return 0;
    }
    // Ending the run's process on a cancel also yields a failing code, so without this test a
    // cancelled install would go on to open a Terminal window.
    if (cancelled())
        co_return 1;

    say(texts.fallbackMessage);
    const bool opened = co_await m_deps.privileged->openElevatedTerminalScript(texts.terminalCommand);
    if (!opened) {
        say(QStringLiteral("Terminal konnte nicht geöffnet werden."));
        co_return 1;
    }
    // Called only after the window was really asked for and before the first wait, so the caller
    // knows of the Terminal even if the wait ends early.
    if (texts.terminalOpened)
        texts.terminalOpened();
    say(texts.waitingMessage);
    const QDateTime deadline = m_deps.clock->now().addMSecs(m_limits.terminalWaitLimit.count());
    // Each round sleeps first and checks afterwards. With the default limits that is at most about
    // 300 checks, fewer when the checks themselves take time.
    while (m_deps.clock->now() < deadline) {
        co_await QCoro::sleepFor(m_limits.terminalPollInterval);
        // A cancelled job frees the queue now rather than after the whole wait.
        if (cancelled())
            co_return 1;
        const bool present = co_await checkQuietly(installed);
        if (present) {
            say(QStringLiteral("Installation im Terminal abgeschlossen erkannt."));
            co_return 0;
        }
    }
    say(texts.timeoutMessage);
    co_return 1;
}

QCoro::Task<QString>
MacOsInstallStepRunner::fetchHomebrewInstaller(QString folder, ShellScriptRunner::LineCallback onLine) const {
    auto say = [&onLine](const QString& line) {
        if (onLine)
            onLine(line);
    };
    const auto& pin = m_deps.homebrewInstaller;
    if (!pin.isConfigured() || !m_deps.http) {
        say(QStringLiteral(
            "Der Homebrew-Installer ist in diesem Build nicht festgelegt. Bitte Homebrew manuell "
            "installieren."));
        co_return QString();
    }
    // Plain HTTP is accepted from the machine itself only; any other scheme ends here, before a
    // request is sent.
    if (pin.url.scheme() != QLatin1String("https") && !isLoopbackHttp(pin.url)) {
        say(QStringLiteral("Der Homebrew-Installer wird nur über HTTPS geladen."));
        co_return QString();
    }
    HttpRequest request = HttpRequest::get(pin.url);
    request.timeout = m_limits.installerDownloadTimeout;
    // The digest built into the app vouches for the installer, wherever it is served from.
    request.followRedirectsToOtherOrigins = true;
    // Nothing of this runner is read after the wait: it may be gone when the client ends it.
    const QString expectedSha256 = pin.sha256;
    const HttpResponse response = co_await m_deps.http->send(std::move(request));
    if (!response.isSuccess()) {
        say(QStringLiteral("Homebrew-Installer konnte nicht geladen werden (%1).")
                .arg(response.hasStatus() ? QStringLiteral("HTTP %1").arg(response.status)
                                          : response.errorText));
        co_return QString();
    }
    // The digest covers the bytes as received, and the same `response.body` is written below, so
    // what was checked is what gets stored.
    const QString actual =
        QString::fromLatin1(QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
    if (actual != expectedSha256) {
        say(QStringLiteral(
            "Homebrew-Installer verworfen: Die Prüfsumme stimmt nicht mit der festgelegten überein."));
        co_return QString();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("homebrew-install.sh"));
    QFile file(path);
    // NewOnly refuses a file that already exists, and the permissions are narrowed before the
    // content goes in. No execute bit is needed, as bash is given the path. The flush brings a
    // full disk to light here rather than as a truncated installer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(response.body) != response.body.size() || !file.flush()) {
        say(QStringLiteral("Homebrew-Installer konnte nicht gespeichert werden: ") + file.errorString());
        co_return QString();
    }
    co_return path;
}

QCoro::Task<int> MacOsInstallStepRunner::runMacOsBrewEnsureStep(InstallStepContext context) const {
    const bool homebrewPresent = co_await m_deps.privileged->isHomebrewInstalled();
    if (!homebrewPresent) {
        // The verified installer lives in a private folder of this run only (and of the
        // Terminal's shell, when one was asked for).
        auto folder = std::make_shared<QTemporaryDir>(
            QDir(m_deps.paths.tempDir()).filePath(QStringLiteral("homebrew-installer-XXXXXX")));
        if (!folder->isValid()) {
            if (context.onLine)
                context.onLine(QStringLiteral("Homebrew-Installer konnte nicht gespeichert werden: ") +
                               folder->errorString());
            co_return 1;
        }
        const QString folderPath = folder->path();
        const QString installer = co_await fetchHomebrewInstaller(folderPath, context.onLine);
        if (installer.isEmpty())
            co_return 1;
        // The marker has to exist before Terminal can be asked for anything, because its absence
        // means that the shell holds the installer. Only its existence counts, so it stays empty.
        const QString pending = QDir(folderPath).filePath(QStringLiteral("terminal-pending"));
        QFile pendingFile(pending);
        if (!pendingFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (context.onLine)
                context.onLine(QStringLiteral("Homebrew-Installer konnte nicht gespeichert werden: ") +
                               pendingFile.errorString());
            co_return 1;
        }
        pendingFile.close();
        InstalledCheck installed = [privileged = m_deps.privileged] {
            return privileged->isHomebrewInstalled();
        };
        const QString script = homebrewInstallScript(installer);
        auto texts = homebrewTexts(terminalInstallerCommand(installer, pending));
        // `texts` is moved into the call below, so the flag is shared between the callback and
        // this frame to remain readable afterwards.
        auto terminalAsked = std::make_shared<bool>(false);
        texts.terminalOpened = [terminalAsked] { *terminalAsked = true; };
        const int code = co_await runMacOsPrivilegedWithTerminalFallback(std::move(texts), script,
                                                                         std::move(installed), context);
        // A wait that ended (a cancel, the time limit) before the Terminal's shell took the
        // installer must not take it away from under that shell.
        if (*terminalAsked && QFileInfo::exists(pending))
            keepUntilTerminalHoldsInstaller(folder, pending, m_limits.terminalPollInterval,
                                            m_limits.terminalWaitLimit);
        if (code != 0)
            co_return code;
    }
    // This runs whether Homebrew was found or just installed, and its exit code is the step's:
    // brew must also answer, not merely exist.
    const QString version =
        ShellScriptRunner::homebrewEnvironmentLine() + QStringLiteral("\n\nbrew --version");
    const int code = co_await m_deps.scripts->run(version, context.onLine, context.onProcess);
    co_return code;
}

QCoro::Task<int> MacOsInstallStepRunner::runMacOsDockerInstallStep(InstallStepContext context) const {
    const DockerDesktopScripts scripts = dockerScripts();
    const QString statusScript = scripts.statusScript();
    const int status = co_await m_deps.scripts->run(statusScript, context.onLine, context.onProcess);
    // Any code but kNotInstalledExitCode is final, be it success or another failure; only "not
    // installed" leads on to the installation.
    if (status != DockerDesktopScripts::kNotInstalledExitCode)
        co_return status;
    // Docker Desktop is a macOS application; elsewhere the status script's notice stands.
    if (!m_deps.host.isMacOs())
        co_return status;
    if (context.isCancelled && context.isCancelled())
        co_return status;
    // The check captures `this`, so the runner must stay alive until the step has finished.
    InstalledCheck installed = [this] { return macOsDockerAppInstalled(); };
    const QString install = scripts.installScript();
    const QString startScript = scripts.startScript();
    FallbackTexts texts = dockerDesktopTexts();
    const int code = co_await runMacOsPrivilegedWithTerminalFallback(std::move(texts), install,
                                                                     std::move(installed), context);
    if (code != 0)
        co_return code;
    // Starting is a separate run through the ordinary script runner, without the administrator
    // dialog, and it also follows an install that was completed in Terminal.
    const int started = co_await m_deps.scripts->run(startScript, context.onLine, context.onProcess);
    co_return started;
}
