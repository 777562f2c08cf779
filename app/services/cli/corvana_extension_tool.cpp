#include "services/cli/corvana_extension_tool.h"

#include "services/install/install_session_run.h"
#include "services/tools/tool_catalogue.h"
#include "services/updates/vscode_plugin_version_check_service.h"

namespace {
const QString kNoEditor =
    QStringLiteral("Kein unterstützter Editor (VS Code, Cursor, Antigravity, Code-Server) gefunden.");
const QString kAllEditorsInfo = QStringLiteral("Installiert oder aktualisiert die Corvana-Extension in allen "
                                               "verfügbaren Editoren (VS Code, Cursor, Antigravity, "
                                               "Code-Server).");

bool anyContains(const QStringList& lines, const QString& word) {
    for (const QString& line : lines)
        if (line.contains(word))
            return true;
    return false;
}

bool allContain(const QStringList& lines, const QString& word) {
    for (const QString& line : lines)
        if (!line.contains(word))
            return false;
    return true;
}
} // namespace

CorvanaExtensionTool::CorvanaExtensionTool(CorvanaExtensionService::Dependencies dependencies,
                                           QString packageUrl, VscodePluginVersionCheckService& versionCheck,
                                           CorvanaExtensionService::Limits limits)
    : m_dependencies(std::move(dependencies)), m_packageUrl(std::move(packageUrl)),
      m_versionCheck(versionCheck), m_limits(limits),
      m_service(createExtensionService(CorvanaExtensionService::defaultEditors())) {}

std::unique_ptr<CorvanaExtensionService>
CorvanaExtensionTool::createExtensionService(QStringList editors) const {
    return std::make_unique<CorvanaExtensionService>(m_dependencies, m_packageUrl, std::move(editors),
                                                     m_limits);
}

QMap<QString, QString>
CorvanaExtensionTool::extensionEditorMetadata(const QList<EditorExtensionStatus>& statuses) {
    QStringList entries;
    for (const auto& status : statuses) {
        const QString state = !status.cliFound            ? QStringLiteral("unavailable")
                              : status.extensionInstalled ? QStringLiteral("installed")
                                                          : QStringLiteral("missing");
        QString entry = status.editor + QLatin1Char('=') + state;
        const QString path = status.cliPath.value_or(QString()).trimmed();
        if (!path.isEmpty())
            entry += QLatin1Char('|') + path;
        entries.append(entry);
    }
    QMap<QString, QString> metadata;
    const QString joined = entries.join(QLatin1Char(';'));
    if (!joined.isEmpty())
        metadata.insert(QStringLiteral("extension_editors"), joined);
    return metadata;
}

QCoro::Task<DeveloperToolStatus> CorvanaExtensionTool::inspectCorvanaExtension() const {
    auto service = m_service;
    co_await service->migrateLegacyCodeServerExtensionIfNeeded();
    const CorvanaExtensionService::EditorsInspection inspection = co_await service->inspectEditors();
    const QList<EditorExtensionStatus>& editors = inspection.statuses;
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("corvana-extension"));
    status.metadata = extensionEditorMetadata(editors);
    int available = 0;
    int installed = 0;
    for (const auto& editor : editors) {
        available += editor.cliFound ? 1 : 0;
        installed += editor.cliFound && editor.extensionInstalled ? 1 : 0;
    }
    if (available == 0) {
        status.versionLabel = QStringLiteral("Keine Editoren gefunden");
        status.installEnabled = false;
        status.infoText =
            QStringLiteral("Installiert die Corvana-Extension in VS Code, Cursor, Antigravity und "
                           "Code-Server. Mindestens ein Editor muss installiert sein.");
        co_return status;
    }
    const std::optional<QString>& highest = inspection.highestVersion;
    const auto update = co_await m_versionCheck.checkForUpdate(highest);
    if (update) {
        status.versionLabel = QStringLiteral("Update verfügbar (") + update->localVersion +
                              QStringLiteral(" → ") + update->remoteVersion + QLatin1Char(')');
        status.installLabel = QStringLiteral("Extension aktualisieren");
        status.needsAttention = true;
        status.infoText =
            QStringLiteral("Eine neuere Version der Corvana-Extension ist verfügbar. Die Installation "
                           "aktualisiert die Extension in "
                           "allen verfügbaren Editoren (VS Code, Cursor, Antigravity, Code-Server).");
        status.metadata.insert(QStringLiteral("extension_update"), QStringLiteral("true"));
        status.metadata.insert(QStringLiteral("extension_local_version"), update->localVersion);
        status.metadata.insert(QStringLiteral("extension_remote_version"), update->remoteVersion);
        co_return status;
    }
    if (installed == available) {
        const QString version = highest.value_or(QString());
        status.versionLabel =
            QStringLiteral("In allen Editoren installiert") +
            (version.isEmpty() ? QString() : QStringLiteral(" (v") + version + QLatin1Char(')'));
        status.installed = true;
        status.infoText = kAllEditorsInfo;
    } else if (installed == 0) {
        status.versionLabel = QStringLiteral("Nicht installiert");
        status.infoText = QStringLiteral(
            "Installiert die Corvana-Extension in VS Code, Cursor, Antigravity und Code-Server.");
    } else {
        status.versionLabel = QStringLiteral("Teilweise installiert (%1/%2)").arg(installed).arg(available);
        status.needsAttention = true;
        status.infoText = kAllEditorsInfo;
    }
    co_return status;
}

ToolInstallSession CorvanaExtensionTool::installCorvanaExtension(bool forceReinstall) {
    auto service = m_service;
    return InstallSessionRun::start(
        [service, forceReinstall](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
            try {
                run->report(forceReinstall ? QStringLiteral("Installiere Corvana-Extension erneut in VS "
                                                            "Code, Cursor, Antigravity und Code-Server...")
                                           : QStringLiteral("Installiere Corvana-Extension in VS Code, "
                                                            "Cursor, Antigravity und Code-Server..."));
                CorvanaExtensionService::Progress progress = [run](const QString& line) {
                    run->report(line);
                };
                const QStringList lines = co_await service->installInAvailableEditors(
                    std::nullopt, forceReinstall, std::move(progress));
                if (lines.isEmpty())
                    run->finish(DeveloperToolInstallState::failure, kNoEditor);
                else if (!anyContains(lines, QStringLiteral("fehlgeschlagen")))
                    run->finish(DeveloperToolInstallState::success,
                                QStringLiteral("Extension-Installation abgeschlossen."));
                else
                    run->finish(
                        DeveloperToolInstallState::failure,
                        QStringLiteral("Extension konnte nicht in allen Editoren installiert werden."));
            } catch (const std::exception& error) {
                run->finish(DeveloperToolInstallState::failure,
                            QStringLiteral("Extension-Installation fehlgeschlagen (") +
                                QString::fromUtf8(error.what()) + QLatin1Char(')'));
            }
        },
        std::nullopt, QStringLiteral("[CorvanaExtension]"));
}

ToolInstallSession CorvanaExtensionTool::uninstallCorvanaExtension() {
    auto service = m_service;
    return InstallSessionRun::start(
        [service](std::shared_ptr<InstallSessionRun> run) -> QCoro::Task<> {
            try {
                run->report(QStringLiteral(
                    "Entferne Corvana-Extension aus VS Code, Cursor, Antigravity und Code-Server..."));
                CorvanaExtensionService::Progress progress = [run](const QString& line) {
                    run->report(line);
                };
                const QStringList lines =
                    co_await service->uninstallFromAvailableEditors(std::move(progress));
                const QString failed = QStringLiteral("fehlgeschlagen");
                if (lines.isEmpty()) {
                    run->finish(DeveloperToolInstallState::failure, kNoEditor);
                } else if (allContain(lines, failed)) {
                    run->finish(DeveloperToolInstallState::failure,
                                QStringLiteral("Extension konnte in keinem Editor entfernt werden."));
                } else {
                    const bool removed = anyContains(lines, QStringLiteral("entfernt")) ||
                                         anyContains(lines, QStringLiteral("nicht installiert"));
                    run->finish(removed ? DeveloperToolInstallState::success
                                        : DeveloperToolInstallState::failure,
                                QStringLiteral("Extension-Deinstallation abgeschlossen."));
                }
            } catch (const std::exception& error) {
                run->finish(DeveloperToolInstallState::failure,
                            QStringLiteral("Extension-Deinstallation fehlgeschlagen (") +
                                QString::fromUtf8(error.what()) + QLatin1Char(')'));
            }
        },
        std::nullopt, QStringLiteral("[CorvanaExtension]"));
}

QCoro::Task<QStringList> CorvanaExtensionTool::installCorvanaExtensionWithProgress(
    std::function<void(const QString&)> report, QStringList editors, std::function<bool()> cancelled) const {
    std::shared_ptr<CorvanaExtensionService> service = createExtensionService(std::move(editors));
    CorvanaExtensionService::Progress progress = [report, cancelled](const QString& line) {
        if (cancelled && cancelled())
            return;
        if (report)
            report(line);
    };
    std::optional<QStringList> all = service->editors();
    const QStringList lines =
        co_await service->installInAvailableEditors(std::move(all), true, std::move(progress));
    co_return lines;
}
