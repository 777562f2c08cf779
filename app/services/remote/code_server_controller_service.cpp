#include "services/remote/code_server_controller_service.h"

#include "core/fk_logger.h"
#include "core/service_locator.h"
#include "services/remote/remote_dev_cli_service.h"
#include "services/remote/remote_development_config_service.h"

CodeServerControllerService::CodeServerControllerService(RemoteDevCliService& cli,
                                                         RemoteDevelopmentConfigService& config,
                                                         SystemPaths paths, QObject* parent)
    : QObject(parent), m_cli(cli), m_config(config), m_paths(std::move(paths)) {
    connect(&m_cli, &RemoteDevCliService::changed, this, &CodeServerControllerService::changed);
}

QCoro::Task<> CodeServerControllerService::restorePersistedState() { co_await m_cli.poll(); }

CodeServerInstance CodeServerControllerService::readInstance(const QJsonObject& json) const {
    const auto urlFor = [this](int port, const QString& slug) { return m_config.codeServerUrl(port, slug); };
    return CodeServerInstance::fromJson(json, urlFor);
}

QList<CodeServerInstance> CodeServerControllerService::listInstances() const {
    QList<CodeServerInstance> instances;
    for (const QJsonValue& entry : m_cli.instances()) {
        try {
            instances.append(readInstance(entry.toObject()));
        } catch (const std::exception& error) {
            // One entry the child got wrong must not hide the others.
            FkLogger::warning(QStringLiteral("[CodeServer] skipped an instance that cannot be read: ") +
                              QString::fromUtf8(error.what()));
        }
    }
    return instances;
}

QCoro::Task<CodeServerInstance> CodeServerControllerService::startLocal(QString projectId,
                                                                        QString projectSlug) {
    const QJsonObject answer = co_await m_cli.projectAction(projectSlug, projectId, QStringLiteral("start"));
    co_return readInstance(answer);
}

QCoro::Task<CodeServerInstance> CodeServerControllerService::stopLocal(QString projectId,
                                                                       QString projectSlug) {
    const QJsonObject answer = co_await m_cli.projectAction(projectSlug, projectId, QStringLiteral("stop"));
    co_return readInstance(answer);
}

QCoro::Task<> CodeServerControllerService::stopAllLocal() {
    if (!m_cli.healthy() || !m_cli.hasProcess())
        co_return;
    const QList<CodeServerInstance> instances = listInstances();
    for (const CodeServerInstance& instance : instances) {
        if (instance.isRunning())
            co_await m_cli.projectAction(instance.projectSlug, instance.projectId, QStringLiteral("stop"));
    }
}

QCoro::Task<bool> CodeServerControllerService::isCodeServerInstalled() {
    const bool available = co_await m_cli.codeServerAvailable();
    co_return available;
}

QCoro::Task<QString> CodeServerControllerService::sharedExtensionsDirectoryPath() const {
    const QString path = m_paths.home() + QStringLiteral("/.config/corvana/code-server-extensions");
    co_return path;
}
