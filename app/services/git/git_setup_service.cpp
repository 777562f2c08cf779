#include "services/git/git_setup_service.h"

#include "models/backend_request_exception.h"
#include "models/workspace_project.h"
#include "services/install/install_session_run.h"
#include "services/tools/tool_catalogue.h"
#include "system/clock.h"
#include "system/process_runner.h"
#include "utils/gitlab_urls.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace {

QString hostOf(const QString& origin) {
    const QUrl url(origin);
    return url.isValid() ? url.host() : QString();
}

} // namespace

GitSetupService::GitSetupService(Dependencies dependencies, Limits limits)
    : m_dependencies(std::move(dependencies)), m_limits(limits), m_paths(m_dependencies.home) {
    if (!m_dependencies.runner || !m_dependencies.http || !m_dependencies.executables ||
        !m_dependencies.workspaceRoot)
        throw std::invalid_argument(
            "GitSetupService needs a process runner, an HTTP client, git lookup and the workspace root");
    m_git = std::make_unique<GitCommands>(*m_dependencies.runner, m_limits.git);
    m_credentials = std::make_unique<GitCredentials>(*m_git);
    m_scope = std::make_unique<GitWorkspaceScope>(*m_git, m_paths, m_dependencies.workspaceRoot,
                                                  m_limits.configLock);
    const Clock& clock = m_dependencies.clock ? *m_dependencies.clock : Clock::system();
    m_gitlab = std::make_unique<GitlabAccess>(
        *m_dependencies.http, m_dependencies.session, clock,
        GitlabAccess::Settings{m_dependencies.host.localHostName, m_dependencies.allowLoopbackHttp},
        GitlabAccess::Limits{m_limits.request});
}

GitSetupService::~GitSetupService() = default;

QCoro::Task<std::optional<QString>> GitSetupService::resolveGit() {
    return m_dependencies.executables->resolve(QStringLiteral("git"));
}

QString GitSetupService::platformCredentialHelper() const {
    return platformCredentialStoreHelper(m_dependencies.host, m_dependencies.credentialHelperPath);
}

// Identity ---------------------------------------------------------------------------------

QCoro::Task<GitIdentity> GitSetupService::loadGitIdentity() {
    const auto git = co_await resolveGit();
    const QString file = m_paths.configPath();
    if (!git || !QFileInfo::exists(file))
        co_return GitIdentity{};
    const QString name = co_await m_git->getConfigFileValue(*git, file, QStringLiteral("user.name"));
    const QString email = co_await m_git->getConfigFileValue(*git, file, QStringLiteral("user.email"));
    co_return GitIdentity{name.trimmed(), email.trimmed()};
}

QCoro::Task<DeveloperToolStatus>
GitSetupService::inspectGitTool(std::optional<GitIdentity> expectedIdentity) {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("git"));
    const auto git = co_await resolveGit();
    if (!git) {
        status.versionLabel = QStringLiteral("Nicht installiert");
        status.infoText = QStringLiteral(
            "Git muss installiert sein, bevor Projekte geklont oder konfiguriert werden können.");
        co_return status;
    }
    const GitIdentity current = co_await loadGitIdentity();
    status.installLabel = QStringLiteral("Konfigurieren");
    status.installed = true;
    status.executablePath = *git;
    status.infoText = QStringLiteral("Über „Konfigurieren“ kannst du Name und E-Mail für Commits setzen.");
    status.versionLabel = current.isConfigured()
                              ? current.name + QStringLiteral(" <") + current.email + QLatin1Char('>')
                              : QStringLiteral("Name und E-Mail fehlen");
    if (!current.isConfigured())
        status.needsAttention = true;
    else if (!expectedIdentity || !expectedIdentity->isConfigured())
        status.needsAttention = false;
    else if (current.name.trimmed() != expectedIdentity->name.trimmed())
        status.needsAttention = true;
    else
        status.needsAttention =
            current.email.trimmed().toLower() != expectedIdentity->email.trimmed().toLower();
    co_return status;
}

// The set-up session ---------------------------------------------------------------------------

ToolInstallSession GitSetupService::configureGitIdentitySession(QString email, QString accountLabel,
                                                                QString name) {
    return InstallSessionRun::start(
        [this, email, accountLabel, name](std::shared_ptr<InstallSessionRun> run) {
            return runSetup(std::move(run), email, accountLabel, name);
        },
        QStringLiteral("Konfiguration abgebrochen."), QStringLiteral("[Git]"));
}

QCoro::Task<> GitSetupService::runSetup(std::shared_ptr<InstallSessionRun> run, QString email,
                                        QString accountLabel, QString name) {
    using State = DeveloperToolInstallState;
    try {
        const auto git = co_await resolveGit();
        if (!git) {
            run->finish(State::failure, QStringLiteral("Git wurde nicht gefunden."));
            co_return;
        }
        run->report(QStringLiteral("Erstelle Konfigurationsverzeichnis…"));
        ensureWritableDirectory();
        const QString file = m_paths.configPath();

        run->report(QStringLiteral("Setze user.name=") + name);
        co_await m_git->setConfigFileValue(*git, file, QStringLiteral("user.name"), name);
        run->report(QStringLiteral("Setze user.email=") + email);
        co_await m_git->setConfigFileValue(*git, file, QStringLiteral("user.email"), email);

        run->report(QStringLiteral("Setze credential.helper für Workspace…"));
        const QString helper = platformCredentialHelper();
        co_await m_credentials->setPlatformCredentialHelpers(file, helper, *git);

        const GitlabPublicConfig config = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
        const QString configHost = hostOf(config.webOrigin);
        run->report(configHost.isEmpty()
                        ? QStringLiteral("Setze pull.rebase=false…")
                        : QStringLiteral("Setze pull.rebase=false für ") + configHost + QStringLiteral("…"));
        co_await m_git->setConfigFileValue(*git, file, QStringLiteral("pull.rebase"),
                                           QStringLiteral("false"));

        run->report(QStringLiteral("Richte Git Pre-Commit Hook ein…"));
        co_await m_scope->configurePlatformGitHooks(file, *git);

        const QString label = accountLabel.trimmed();
        run->report(QStringLiteral("GitLab Token wird vorbereitet…"));
        std::optional<QString> token;
        try {
            // The local token is read once: it tells the backend whether one exists, and stands
            // in when the backend hands none out.
            const auto stored = co_await loadLocalGitAccessToken();
            const bool hasLocal = stored && !stored->trimmed().isEmpty();
            const NativeAppGitTokenResult answer = co_await m_gitlab->ensureNativeAppGitToken(hasLocal);
            const QString handedOut = answer.token.value_or(QString()).trimmed();
            if (!handedOut.isEmpty()) {
                token = handedOut;
                run->report(QStringLiteral("GitLab PAT ") + answer.patName + QStringLiteral(" (") +
                            answer.action + QStringLiteral(") bereitgestellt."));
            } else if (stored) {
                token = stored->trimmed();
            }
        } catch (const BackendRequestException& error) {
            run->finish(State::failure, error.message());
            co_return;
        }

        if (token && !token->isEmpty()) {
            const GitlabPublicConfig current = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
            const QString origin = trimWebOrigin(current.webOrigin);
            const QString host = hostOf(current.webOrigin);
            const auto target = GitCredentialTarget::fromOrigin(origin);
            if (host.isEmpty() || !target) {
                run->finish(State::failure, QStringLiteral("GitLab Web-Origin konnte nicht gelesen werden."));
                co_return;
            }
            const QString key = QStringLiteral("credential.") + origin + QStringLiteral(".username");
            run->report(QStringLiteral("Setze ") + key + QStringLiteral("=oauth2 für ") +
                        (label.isEmpty() ? host : label));
            co_await m_git->setConfigFileValue(*git, file, key, GitCredentials::kUserName);
            co_await m_git->unsetLegacyUsername(*git, file);
            run->report(QStringLiteral("Speichere GitLab-Zugangsdaten…"));
            co_await m_credentials->storeGitCredential(helper, *git, *target, *token);
        } else {
            run->report(QStringLiteral("Kein Git-Token lokal verfügbar – Credentials werden übersprungen."));
        }

        run->report(QStringLiteral("Aktualisiere Workspace-Scope in ~/.gitconfig…"));
        co_await syncWorkspaceGitScope();

        run->report(QStringLiteral("Stelle Git-Remotes auf ") + productGitlabHost() + QStringLiteral(" um…"));
        GitWorkspaceScope::LineCallback onLine = [run](const QString& line) { run->report(line); };
        const int migrated = co_await m_scope->migrateWorkspaceGitlabRemotes(*git, std::move(onLine));
        if (migrated > 0)
            run->report(QString::number(migrated) +
                        (migrated == 1 ? QStringLiteral(" Remote") : QStringLiteral(" Remotes")) +
                        QStringLiteral(" auf ") + productGitlabHost() + QStringLiteral(" umgestellt."));

        run->report(QStringLiteral("Entferne alte globale Plattform-Git-Einstellungen…"));
        co_await removeLegacyGlobalGitIdentity(*git);
        run->finish(State::success, QStringLiteral("Git-Konfiguration abgeschlossen."));
    } catch (const GitProcessError& error) {
        run->finish(State::failure, error.message());
    } catch (const std::exception& error) {
        run->finish(State::failure, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QList<DeveloperToolStatus>>
GitSetupService::autoConfigureGitIfNeeded(QString email, QString accountLabel, QString name,
                                          QList<DeveloperToolStatus> statuses) {
    const auto git = std::find_if(statuses.cbegin(), statuses.cend(), [](const DeveloperToolStatus& s) {
        return s.executable == QLatin1String("git");
    });
    if (git == statuses.cend())
        co_return statuses;
    const bool installed = git->installed;
    const bool attention = git->needsAttention;
    const bool hasToken = co_await hasLocalGitAccessToken();
    if (!installed || (!attention && hasToken))
        co_return statuses;
    const QString trimmedName = name.trimmed();
    const QString trimmedEmail = email.trimmed();
    if (trimmedName.isEmpty() || trimmedEmail.isEmpty())
        co_return statuses;
    const ToolInstallSession session = configureGitIdentitySession(trimmedEmail, accountLabel, trimmedName);
    const DeveloperToolInstallState outcome = co_await ToolInstallSession::outcome(session);
    if (outcome != DeveloperToolInstallState::success)
        co_return statuses;
    std::optional<GitIdentity> expected = GitIdentity{trimmedName, trimmedEmail};
    const DeveloperToolStatus fresh = co_await inspectGitTool(std::move(expected));
    QList<DeveloperToolStatus> updated;
    updated.reserve(statuses.size());
    for (const auto& status : std::as_const(statuses))
        updated.append(status.executable == QLatin1String("git") ? fresh : status);
    if (m_dependencies.statusStore)
        co_await m_dependencies.statusStore->persistToolStatuses(updated);
    co_return updated;
}

QCoro::Task<QStringList> GitSetupService::globalValues(QString git, QString key) {
    QStringList arguments{QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--null"),
                          QStringLiteral("--get-all"), key};
    const ProcessResult result = co_await m_git->run(git, std::move(arguments), false);
    QStringList values;
    if (!result.ok())
        co_return values;
    const QList<QByteArray> entries = result.standardOutput.split('\0');
    for (const QByteArray& entry : entries) {
        if (!entry.isEmpty())
            values << QString::fromUtf8(entry);
    }
    co_return values;
}

QCoro::Task<bool> GitSetupService::unsetGlobalValue(QString git, QString key, QString value) {
    // Only entries with exactly this value go; other entries of the key stay.
    QStringList arguments{QStringLiteral("config"),
                          QStringLiteral("--global"),
                          QStringLiteral("--fixed-value"),
                          QStringLiteral("--unset-all"),
                          key,
                          value};
    const ProcessResult result = co_await m_git->run(git, std::move(arguments), false);
    co_return result.ok();
}

bool GitSetupService::isLegacyAppHelper(const QString& value) const {
    // On macOS the platform helper is git's own osxkeychain, which developers set for
    // themselves just as often: it cannot be told apart, and keeping it harms nothing.
    if (!m_dependencies.host.isMacOs() && !value.isEmpty() && value == platformCredentialHelper())
        return true;
    // A helper that keeps credentials in the app's old plain file is the app's; the file named
    // whole, a file beside it with a longer name is the developer's.
    const QString home = m_paths.home();
    const QStringList folders{QStringLiteral("wendmark"), QStringLiteral("corvana")};
    for (const QString& folder : folders) {
        const QString relative =
            QStringLiteral("/.config/") + folder + QStringLiteral("/workspace-git-credentials");
        QStringList files{QLatin1Char('~') + relative, QStringLiteral("$HOME") + relative};
        if (!home.isEmpty())
            files << home + relative;
        for (const QString& file : std::as_const(files)) {
            const QStringList spellings{file, QLatin1Char('"') + file + QLatin1Char('"'),
                                        QLatin1Char('\'') + file + QLatin1Char('\'')};
            for (const QString& spelling : spellings) {
                if (value == QStringLiteral("store --file ") + spelling ||
                    value == QStringLiteral("store --file=") + spelling)
                    return true;
            }
        }
    }
    return false;
}

QCoro::Task<> GitSetupService::removeLegacyGlobalGitIdentity(QString git) {
    // The global user.name and user.email stay: an earlier version wrote the same values a
    // developer sets for their own commits, and taking the developer's leaves every commit
    // outside the workspace without an author.
    const QString helperKey = QStringLiteral("credential.helper");
    const QStringList helpers = co_await globalValues(git, helperKey);
    for (const QString& value : helpers) {
        if (isLegacyAppHelper(value))
            co_await unsetGlobalValue(git, helperKey, value);
    }

    const GitlabPublicConfig config = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
    const QString origin = trimWebOrigin(config.webOrigin);
    if (origin.isEmpty())
        co_return;
    const QString usernameKey = QStringLiteral("credential.") + origin + QStringLiteral(".username");
    const QStringList usernames = co_await globalValues(git, usernameKey);
    const auto ours = std::count(usernames.cbegin(), usernames.cend(), GitCredentials::kUserName);
    // The scope block, written a moment ago, holds one such entry itself; only one more is a
    // leftover. Git takes out every "oauth2" entry, so the block is put back whole.
    if (ours < 2)
        co_return;
    const bool removed = co_await unsetGlobalValue(git, usernameKey, GitCredentials::kUserName);
    if (removed)
        co_await syncWorkspaceGitScope();
}

void GitSetupService::ensureWritableDirectory() const {
    const QString folder = m_paths.directory();
    // git's own error here would be about a lock file; the folder is what the user can mend.
    if (!m_paths.ensureDirectory() || !QFileInfo(folder).isWritable())
        throw GitProcessError(QStringLiteral("git"), {QStringLiteral("config")}, 1,
                              QStringLiteral("Die Git-Konfiguration kann nicht gespeichert werden: ") +
                                  folder + QStringLiteral(" ist nicht beschreibbar."));
}

// Hooks and scope -------------------------------------------------------------------------------

QCoro::Task<> GitSetupService::ensurePlatformGitHooks() {
    m_scope->ensurePlatformGitHooks();
    co_return;
}

QCoro::Task<> GitSetupService::configurePlatformGitHooks(QString configFile, QString git) {
    co_await m_scope->configurePlatformGitHooks(std::move(configFile), std::move(git));
}

QCoro::Task<> GitSetupService::ensureWorkspaceGitHooksConfigured() {
    const auto git = co_await resolveGit();
    if (!git)
        co_return;
    ensureWritableDirectory();
    co_await m_scope->configurePlatformGitHooks(m_paths.configPath(), *git);
    co_await syncWorkspaceGitScope();
}

QCoro::Task<> GitSetupService::syncWorkspaceGitScope() {
    const GitlabPublicConfig config = co_await m_gitlab->ensureGitlabPublicConfigLoaded();
    co_await m_scope->syncWorkspaceGitScope(platformCredentialHelper(), config.webOrigin);
}
