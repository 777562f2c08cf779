#include "services/desktop/workspace_context_service.h"

#include "core/fk_logger.h"
#include "utils/web_addresses.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {
// A member that is present but not text is ignored rather than refusing to start: the rest of
// the file still says that this is a workspace.
std::optional<QString> textMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        FkLogger::warning(
            QStringLiteral("[WorkspaceContext] Ignoring non-text member \"%1\" of the context file")
                .arg(key));
        return std::nullopt;
    }
    return value.toString();
}
} // namespace

WorkspaceContextService::WorkspaceContextService(SystemPaths paths) : m_paths(std::move(paths)) {}

void WorkspaceContextService::parseLaunchArguments(const QStringList& arguments) {
    m_launchFlag = arguments.contains(QString(kLaunchFlag));
}

QString WorkspaceContextService::contextFolder() const {
    // Plain concatenation on purpose: with HOME unset the folder sits under "/".
    return m_paths.home() + QStringLiteral("/Library/Application Support/corvana/");
}

QString WorkspaceContextService::platformConfigPath(const QString& name) const {
    return contextFolder() + name;
}

std::optional<QJsonObject> WorkspaceContextService::readContextFile() const {
    const QString path = platformConfigPath(QString(kContextFileName));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FkLogger::warning(
            QStringLiteral("[WorkspaceContext] Context file not readable; treating it as absent"));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        FkLogger::warning(
            QStringLiteral("[WorkspaceContext] Context file holds no JSON object; treating it as absent"));
        return std::nullopt;
    }
    return document.object();
}

QCoro::Task<WorkspaceContext> WorkspaceContextService::load() {
    // The cached values are handed out as copies: co_return of a member lvalue would move it
    // out of the cache, and every later caller would get empty texts.
    if (m_context)
        co_return WorkspaceContext(*m_context);
    const std::optional<QJsonObject> file = readContextFile();
    WorkspaceContext context = WorkspaceContext::local();
    if (file || m_launchFlag) {
        context.mode = WorkspaceRuntimeMode::workspace;
        if (file) {
            context.workspacePlatformId = textMember(*file, QStringLiteral("workspacePlatformId"));
            context.backendUrl = textMember(*file, QStringLiteral("backendUrl"));
        }
        context.agentTokenPath = platformConfigPath(QString(kAgentTokenFileName));
        context.bootstrapTokenPath = platformConfigPath(QString(kBootstrapTokenFileName));
    }
    FkLogger::info(QStringLiteral("[WorkspaceContext] Runtime mode: %1")
                       .arg(context.isWorkspace() ? QStringLiteral("workspace") : QStringLiteral("local")));
    m_context = context;
    co_return context;
}

QCoro::Task<bool> WorkspaceContextService::isWorkspaceRuntime() {
    const WorkspaceContext context = co_await load();
    co_return context.isWorkspace();
}

QCoro::Task<QString> WorkspaceContextService::apiBackendUrl(QString compiledBackendUrl) {
    if (m_apiBackendUrl)
        co_return QString(*m_apiBackendUrl);
    const WorkspaceContext context = co_await load();
    if (m_apiBackendUrl)
        co_return QString(*m_apiBackendUrl);
    const QString url =
        WorkspaceBackendUrl::resolve(compiledBackendUrl, context.backendUrl, context.isWorkspace());
    m_apiBackendUrl = url;
    co_return url;
}
