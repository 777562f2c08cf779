/*
 * Builds and writes the JSON files the remote-development child reads. On a computer the manifest
 * is put together from the local projects, the session's project list and clone plans fetched from
 * the backend; in a workspace it is the backend's agent configuration with the projects' folders
 * filled in. In a workspace, and on a registered computer with cloud access, that fetched
 * configuration also updates the stored gateway addresses on the way. The last written texts stay
 * in memory and are compared before a write, so an unchanged text leaves its file alone until the
 * user context is removed.
 */
#include "services/remote/remote_development_files.h"

#include "core/fk_logger.h"
#include "models/backend_request_exception.h"
#include "models/workspace_models.h"
#include "services/computer/developer_computer_service.h"
#include "services/desktop/workspace_context_service.h"
#include "services/remote/remote_dev_cli.h"
#include "services/remote/remote_development_config_service.h"
#include "services/session/auth_session_service.h"
#include "services/session/platform_backend_client.h"
#include "system/http_client.h"
#include "utils/compile_time_env.h"
#include "utils/gitlab_urls.h"
#include "utils/map_concurrent.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace {

// Stands for a failed owner-only permission on the user context, its folder or a workspace
// manifest alike.
const QString kPrivateContextError =
    QStringLiteral("Privater CLI-Anmeldekontext konnte nicht gesichert werden.");

// An absent value becomes JSON null, so the key still appears in the entry.
OrderedJson textOrNull(const std::optional<QString>& value) {
    return value ? OrderedJson::string(*value) : OrderedJson::null();
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit is what lets the owner enter the folder and open files in it; without it the
// files inside could not be reached.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Writes `text` beside `path` and moves it over `path`, so a reader never sees half a file.
// With `ownerOnly` the temporary file is made readable by its owner alone before anything is
// written into it. Nothing is left behind on failure.
void replaceFile(const QString& path, const QString& text, bool ownerOnly, const QString& permissionError) {
    // The temporary file lies in the same folder so that the rename stays within one file system,
    // where it replaces the target in one step.
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    // Throws in every case, so the code after a call to it can rely on the step before having
    // succeeded. Closing comes first because some platforms refuse to delete an open file.
    auto fail = [&](const QString& message) {
        file.close();
        QFile::remove(temporary);
        throw RemoteDevelopmentStateError(message);
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Datei konnte nicht geschrieben werden: ") + path);
    if (ownerOnly && !file.setPermissions(kOwnerOnlyFile))
        fail(permissionError);
    const QByteArray bytes = text.toUtf8();
    // The count compared is in bytes, not characters: "ü" is one character but two bytes in UTF-8.
    // The flush brings out errors such as a full disk while they can still be reported, before the
    // old file is replaced.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Datei konnte nicht geschrieben werden: ") + path);
    file.close();
    std::error_code error;
    // QFile::rename refuses an existing target, whereas this one replaces it. The overload with an
    // error code does not throw for a failed rename, so the temporary file is still removed below.
    // The moved file keeps the permissions set above.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error)
        fail(QStringLiteral("Datei konnte nicht geschrieben werden: ") + path);
}

// The value of an object member that is text; none when absent or of another kind.
std::optional<QString> textMember(const OrderedJson& object, const QString& key) {
    const OrderedJson* value = object.member(key);
    return value ? value->text() : std::nullopt;
}

} // namespace

RemoteDevelopmentFiles::Config RemoteDevelopmentFiles::Config::fromBuildSettings() {
    Config config;
    config.gitlabHost = productGitlabHost();
    config.gitlabBaseUrl = QStringLiteral("https://") + config.gitlabHost;
    QString homepage = readCompileTimeEnv(QStringLiteral("HOMEPAGE_BASE_URL")).trimmed();
    // Drops every trailing slash, so the path appended below, which starts with its own, is not
    // preceded by a second one.
    while (homepage.endsWith(QLatin1Char('/')))
        homepage.chop(1);
    config.extensionVsixUrl = homepage + QStringLiteral("/releases/packages/cv-vscode/latest/cv-vscode.vsix");
    return config;
}

// Members are set in a fixed order, because the manifest is later compared as text: the same data
// must serialize to the same string, or the file would be rewritten for nothing.
OrderedJson localRemoteProjectManifest(const WorkspaceProject& project,
                                       const ProjectCloneRepositoriesPayload& plan,
                                       const QString& gitlabHost) {
    OrderedJson repositories = OrderedJson::array();
    for (const ProjectCloneRepository& repository : plan.repositories) {
        std::optional<QString> relativePath;
        // The first local repository of the same name decides. If its relative path is empty the
        // search still ends, and the entry then has no "relativePath" member at all, unlike the
        // optional texts below, which are written as null.
        for (const WorkspaceRepository& local : project.repositories) {
            if (local.name == repository.name) {
                if (!local.relativePath.isEmpty())
                    relativePath = local.relativePath;
                break;
            }
        }
        QString cloneUrl = repository.cloneUrl.value_or(QString());
        // An absent and an empty clone URL are treated alike: the address is built from the GitLab
        // host and the repository's path, which is resolved with the plan's group path.
        if (cloneUrl.isEmpty())
            cloneUrl = QStringLiteral("https://") + gitlabHost + QLatin1Char('/') +
                       repository.gitlabRepositoryPath(plan.gitlabGroupPath) + QStringLiteral(".git");
        // User info is the part before "@" in the authority, so both "name@host" and
        // "name:token@host" are refused. The exception ends the whole entry instead of leaving out
        // the one repository, and keeps the secret out of the manifest.
        const QUrl parsed(cloneUrl);
        if (parsed.isValid() && !parsed.userInfo().isEmpty())
            throw RemoteDevelopmentStateError(
                QStringLiteral("Clone-URLs dürfen keine Zugangsdaten enthalten."));

        OrderedJson entry = OrderedJson::object();
        entry.setMember(QStringLiteral("name"), OrderedJson::string(repository.name));
        entry.setMember(QStringLiteral("source"), OrderedJson::string(repository.source));
        entry.setMember(QStringLiteral("cloneUrl"), OrderedJson::string(cloneUrl));
        entry.setMember(QStringLiteral("gitlabPath"), textOrNull(repository.gitlabPath));
        entry.setMember(QStringLiteral("componentType"), textOrNull(repository.componentType));
        entry.setMember(QStringLiteral("techStack"), textOrNull(repository.techStack));
        entry.setMember(QStringLiteral("readAccessScope"), textOrNull(repository.readAccessScope));
        if (relativePath)
            entry.setMember(QStringLiteral("relativePath"), OrderedJson::string(*relativePath));
        repositories.append(std::move(entry));
    }
    OrderedJson manifest = OrderedJson::object();
    manifest.setMember(QStringLiteral("projectId"), OrderedJson::string(project.id));
    manifest.setMember(QStringLiteral("projectSlug"), OrderedJson::string(project.slug));
    manifest.setMember(QStringLiteral("projectName"), OrderedJson::string(project.name));
    manifest.setMember(QStringLiteral("workspaceRoot"), OrderedJson::string(project.workspaceRoot));
    manifest.setMember(QStringLiteral("repositories"), std::move(repositories));
    return manifest;
}

// Delegates with the default limits: 15 seconds for the agent configuration request and 4 clone
// plan workers.
RemoteDevelopmentFiles::RemoteDevelopmentFiles(Dependencies dependencies, Config config)
    : RemoteDevelopmentFiles(std::move(dependencies), std::move(config), Limits{}) {}

// The services arrive as plain pointers that are not owned here. They must be set, and must
// outlive this object and its running coroutines, which use them again after each suspension.
RemoteDevelopmentFiles::RemoteDevelopmentFiles(Dependencies dependencies, Config config, Limits limits)
    : m_deps(std::move(dependencies)), m_config(std::move(config)), m_limits(limits) {}

QString RemoteDevelopmentFiles::configFolder() const { return m_deps.computer->configDirectory(); }

// The projects are taken by value because a coroutine may resume after the caller's own list has
// changed or gone. They are moved into exactly one of the two branches.
QCoro::Task<QString> RemoteDevelopmentFiles::writeManifest(QList<WorkspaceProject> localProjects) {
    const WorkspaceContext context = co_await m_deps.context->load();
    OrderedJson manifest;
    if (context.isWorkspace())
        manifest = co_await workspaceManifest(std::move(localProjects));
    else
        manifest = co_await localManifest(std::move(localProjects));
    const QString text = manifest.serializeCompact();
    // Fixed at the first call; later calls reuse this path even if the configuration folder were
    // to differ by then.
    if (!m_manifestPath)
        m_manifestPath = configFolder() + QStringLiteral("/remote-development-projects.json");
    const QString path = *m_manifestPath;
    // Compares with the text this object last wrote, not with the file on disk. After construction
    // there is no such text, so the first call writes in any case.
    if (m_lastManifest && *m_lastManifest == text)
        co_return path;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw RemoteDevelopmentStateError(QStringLiteral("Ordner konnte nicht angelegt werden: ") +
                                          QFileInfo(path).absolutePath());
    // The workspace's manifest is the backend's configuration as sent; it stays the owner's.
    replaceFile(path, text, context.isWorkspace(), kPrivateContextError);
    // Remembered only after the write has succeeded; a failed one throws before this line, so the
    // next call tries again with the same text.
    m_lastManifest = text;
    co_return path;
}

// Fetches a project's plan once and then answers from memory for as long as this object lives. A
// fetch that throws stores nothing, so the next call asks the backend again.
QCoro::Task<ProjectCloneRepositoriesPayload> RemoteDevelopmentFiles::clonePlan(QString projectId) {
    if (const auto cached = m_clonePlans.constFind(projectId); cached != m_clonePlans.constEnd())
        co_return *cached;
    ProjectCloneRepositoriesPayload plan = co_await m_deps.backend->fetchProjectCloneRepositories(projectId);
    m_clonePlans.insert(projectId, plan);
    co_return plan;
}

QCoro::Task<OrderedJson> RemoteDevelopmentFiles::localManifest(QList<WorkspaceProject> localProjects) {
    // The backend's entry of each id is looked up once, not searched for every project, and
    // away from the GUI thread: an organization may hold tens of thousands.
    auto filter = [localProjects = std::move(localProjects), backend = m_deps.session->projects()]() {
        // Maps a project id to its position in the backend list. Inserting an existing id
        // overwrites its position: for the ids a, b, a the loop stores a=2, b=1, a=0, which leaves
        // the first a in place.
        QHash<QString, qsizetype> backendIndex;
        backendIndex.reserve(backend.size());
        // From the end, so that the first entry of an id is the one that decides, as in the rule.
        for (qsizetype i = backend.size() - 1; i >= 0; --i)
            backendIndex.insert(backend.at(i).id, i);
        QList<WorkspaceProject> result;
        for (const WorkspaceProject& project : localProjects) {
            const auto index = backendIndex.constFind(project.id);
            // The check takes a list, so it gets either the one deciding entry or an empty list
            // when the backend does not know the id.
            const QList<UserProject> listed = index == backendIndex.constEnd()
                                                  ? QList<UserProject>()
                                                  : QList<UserProject>{backend.at(*index)};
            if (canCloneWorkspaceProject(project, listed))
                result.append(project);
        }
        return result;
    };
    // The filter owns its copies of both lists, so the other thread reads neither the session nor
    // this object. From here on the work continues with the filtered projects only.
    const QList<WorkspaceProject> cloneable = co_await runOffThread(std::move(filter));

    const QString gitlabHost = m_config.gitlabHost;
    std::function<QCoro::Task<OrderedJson>(WorkspaceProject)> entryOf =
        [this, gitlabHost](WorkspaceProject project) -> QCoro::Task<OrderedJson> {
        const ProjectCloneRepositoriesPayload plan = co_await clonePlan(project.id);
        co_return localRemoteProjectManifest(project, plan, gitlabHost);
    };
    const QList<OrderedJson> entries = co_await mapConcurrent<OrderedJson, WorkspaceProject>(
        cloneable, std::move(entryOf), m_limits.clonePlanWorkers);

    OrderedJson projects = OrderedJson::array();
    for (const OrderedJson& entry : entries)
        projects.append(entry);
    const std::optional<UserOrganization> organization = m_deps.session->selectedOrganization();
    const std::optional<AuthenticatedUser> user = m_deps.session->user();

    OrderedJson manifest = OrderedJson::object();
    manifest.setMember(QStringLiteral("projects"), std::move(projects));
    manifest.setMember(QStringLiteral("extensionVSIX"), OrderedJson::string(m_config.extensionVsixUrl));
    manifest.setMember(QStringLiteral("gitlabBaseUrl"), OrderedJson::string(m_config.gitlabBaseUrl));
    // Without a selected organization or a signed-in user these members are empty strings, not
    // null and not left out.
    manifest.setMember(QStringLiteral("organizationName"),
                       OrderedJson::string(organization ? organization->name : QString()));
    manifest.setMember(QStringLiteral("organizationSlug"),
                       OrderedJson::string(organization ? organization->slug : QString()));
    manifest.setMember(QStringLiteral("userName"), OrderedJson::string(user ? user->name : QString()));
    manifest.setMember(QStringLiteral("publicHostname"),
                       OrderedJson::string(m_deps.network->publicHostname().value_or(QString())));

    // Only cloud access asks the gateway. With the other two modes, or without a registration, the
    // host name set above stays as it is.
    if (m_deps.network->networkAccess() == RemoteDevelopmentNetworkAccess::cloud) {
        const std::optional<DeveloperComputerRegistration> registration =
            co_await m_deps.computer->loadRegistration();
        if (registration) {
            const OrderedJson config = co_await agentConfig(
                m_deps.session->backendUrl(), QStringLiteral("computer-agent"), registration->id,
                registration->agentToken, QStringLiteral("X-Computer-Agent-Token"));
            co_await applyGatewayConfig(config);
            // Takes the host name from the answer just received. If the answer has none, the
            // manifest gets an empty string, while applyGatewayConfig leaves the stored name
            // untouched.
            manifest.setMember(QStringLiteral("publicHostname"),
                               OrderedJson::string(
                                   textMember(config, QStringLiteral("publicHostname")).value_or(QString())));
        }
    }
    co_return manifest;
}

// Starts from the backend's configuration and changes only the "projects" array, and that only if
// it is one; other members pass through as sent.
QCoro::Task<OrderedJson> RemoteDevelopmentFiles::workspaceManifest(QList<WorkspaceProject> localProjects) {
    const WorkspaceContext context = co_await m_deps.context->load();
    const QString platformId = context.workspacePlatformId.value_or(QString()).trimmed();
    const QString token = readAgentToken(context.agentTokenPath);
    OrderedJson config = co_await agentConfig(m_deps.session->backendUrl(), QStringLiteral("workspace-agent"),
                                              platformId, token, QStringLiteral("X-Workspace-Agent-Token"));
    if (const OrderedJson* projects = config.member(QStringLiteral("projects"));
        projects && projects->kind() == OrderedJson::Kind::array) {
        // The entries are collected in a new array and put back after the loop, because `projects`
        // points into `config`, which must not change while it is being read.
        OrderedJson kept = OrderedJson::array();
        for (OrderedJson entry : projects->items()) {
            // Entries that are not objects have no members to fill in and are passed on unchanged,
            // in their place.
            if (!entry.isObject()) {
                kept.append(std::move(entry));
                continue;
            }
            const QString projectId = textMember(entry, QStringLiteral("projectId")).value_or(QString());
            std::optional<QString> root;
            // The folder is chosen in three steps: a local project with the same id, then the
            // entry's own "workspaceRoot", then a folder named after the slug. An entry without an
            // id skips the first step, so it cannot match a local project whose id is empty too.
            for (const WorkspaceProject& local : std::as_const(localProjects))
                if (!projectId.isEmpty() && local.id == projectId) {
                    root = local.workspaceRoot;
                    break;
                }
            if (!root) {
                root = textMember(entry, QStringLiteral("workspaceRoot"));
                if (!root) {
                    const QString slug = textMember(entry, QStringLiteral("projectSlug")).value_or(QString());
                    // A slug names a folder only when it is one plain path segment.
                    if (!isPlainPathSegment(slug)) {
                        FkLogger::warning(
                            QStringLiteral("[remote-dev] Workspace project skipped: its slug names no "
                                           "single folder"));
                        continue;
                    }
                    root = QStringLiteral("~/workspace/") + slug;
                }
                // Applies to the last two steps only; a local project's folder is used as it
                // stands. With the home "/home/dev" and the slug "shop", the result is
                // "/home/dev/workspace/shop".
                root = expandHome(*root);
            }
            entry.setMember(QStringLiteral("workspaceRoot"), OrderedJson::string(*root));
            kept.append(std::move(entry));
        }
        config.setMember(QStringLiteral("projects"), std::move(kept));
    }
    co_await applyGatewayConfig(config);
    co_return config;
}

QCoro::Task<std::optional<QString>> RemoteDevelopmentFiles::writeLocalUserContext() {
    const WorkspaceContext context = co_await m_deps.context->load();
    // Returns before the token is looked at, so these modes need no sign-in here. A user context
    // written earlier is not deleted by this; that is left to removeUserContext.
    if (context.isWorkspace() || m_deps.network->networkAccess() == RemoteDevelopmentNetworkAccess::cloud)
        co_return std::nullopt;
    const QString token = m_deps.session->accessToken().value_or(QString()).trimmed();
    if (token.isEmpty())
        throw RemoteDevelopmentStateError(QStringLiteral("Bitte zuerst in Wendmark anmelden."));
    const QString folder = configFolder() + QStringLiteral("/remote-development-auth");
    // The folder's permissions are set on every call that gets this far, even when the text turns
    // out to be unchanged below.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, kOwnerOnlyFolder))
        throw RemoteDevelopmentStateError(kPrivateContextError);
    OrderedJson document = OrderedJson::object();
    document.setMember(QStringLiteral("backendUrl"), OrderedJson::string(m_deps.session->backendUrl()));
    document.setMember(QStringLiteral("accessToken"), OrderedJson::string(token));
    const QString text = document.serializeCompact();
    const QString path = folder + QStringLiteral("/user.json");
    // Set before the write, so that removeUserContext knows the path even if replacing an older
    // file fails.
    m_userContextPath = path;
    if (m_lastUserContext && *m_lastUserContext == text)
        co_return path;
    replaceFile(path, text, true, kPrivateContextError);
    m_lastUserContext = text;
    co_return path;
}

void RemoteDevelopmentFiles::removeUserContext() {
    if (!m_userContextPath)
        return;
    // The path is kept, but the text is forgotten: otherwise a later call with the same token
    // would find it unchanged and return the path of a deleted file.
    QFile::remove(*m_userContextPath);
    m_lastUserContext.reset();
}

QCoro::Task<OrderedJson> RemoteDevelopmentFiles::agentConfig(QString backendUrl, QString kind, QString id,
                                                             QString token, QString headerName) {
    QString base = backendUrl.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Encoding the id keeps it one path segment: "a/b" becomes "a%2Fb" instead of adding a level
    // to the path.
    const QUrl url(base + QLatin1Char('/') + kind + QLatin1Char('/') +
                       QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("/config"),
                   QUrl::StrictMode);
    HttpRequest request = HttpRequest::get(url);
    request.headers.append({headerName.toLatin1(), token.toUtf8()});
    request.timeout = m_limits.agentConfigRequest;
    const HttpResponse response = co_await m_deps.http->send(request);
    // No status means that no HTTP answer came, which is reported as a connection error. An answer
    // other than 200 gets its own exception type below, with the status in its text.
    if (!response.hasStatus())
        throw BackendRequestException(response.errorText.isEmpty()
                                          ? QStringLiteral("Keine Verbindung zum Backend.")
                                          : response.errorText);
    if (response.status != 200)
        throw RemoteDevelopmentStateError(
            QStringLiteral("Wendmark Agent-Konfiguration ist vorübergehend nicht verfügbar (HTTP %1).")
                .arg(response.status));
    std::optional<OrderedJson> parsed = OrderedJson::parse(QString::fromUtf8(response.body));
    // Callers read members from the result, so valid JSON that is an array or a plain value is
    // refused as well.
    if (!parsed || !parsed->isObject())
        throw BackendRequestException(QStringLiteral("Unerwartete Backend-Antwort."), response.status);
    co_return *parsed;
}

QCoro::Task<> RemoteDevelopmentFiles::applyGatewayConfig(OrderedJson config) {
    // The first of the three that is present decides, even when it is empty.
    for (const QString& key : {QStringLiteral("workspaceStartUrl"), QStringLiteral("overviewUrl"),
                               QStringLiteral("remoteDevelopmentBaseUrl")}) {
        const OrderedJson* value = config.member(key);
        if (!value)
            continue;
        // A member that is present but not text counts as empty. Either way the search ends and
        // the stored address stays, because passing an empty value to the setter would remove it.
        const QString url = value->text().value_or(QString());
        if (!url.isEmpty())
            co_await m_deps.network->setCloudOverviewUrl(url);
        break;
    }
    const QString hostname = textMember(config, QStringLiteral("publicHostname")).value_or(QString());
    if (!hostname.isEmpty())
        co_await m_deps.network->setCloudPublicHostname(hostname);
}

QString RemoteDevelopmentFiles::readAgentToken(const std::optional<QString>& path) {
    if (!path || path->isEmpty())
        return {};
    QFile file(*path);
    // No file means no agent access, which the caller reports as such.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw RemoteDevelopmentStateError(QStringLiteral("Agent-Token konnte nicht gelesen werden: ") +
                                          file.errorString());
    // Trimming removes the line break a token file often ends with, which must not get into the
    // request header.
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Replaces only a leading "~/": with the home "/home/dev", "~/a" gives "/home/dev/a". A lone "~"
// and "~name/a" come back unchanged.
QString RemoteDevelopmentFiles::expandHome(const QString& path) const {
    if (!path.startsWith(QStringLiteral("~/")))
        return path;
    return m_deps.paths.home() + QLatin1Char('/') + path.mid(2);
}
