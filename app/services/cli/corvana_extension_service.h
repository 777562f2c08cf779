#pragma once

#include "models/editor_extension_status.h"
#include "services/cli/code_server_controls.h"
#include "services/cli/editor_cli_locator.h"
#include "services/cli/editor_command_runner.h"
#include "services/cli/editor_extension_rollout.h"
#include "services/cli/vsix_package_source.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// Installs, lists and removes the platform's editor extension in the editors found on the
// computer, always through each editor's own command-line tool. Keeps nothing between calls.
class CorvanaExtensionService final : public EditorExtensionRollout {
public:
    struct Limits {
        std::chrono::milliseconds query = std::chrono::seconds(15);
        std::chrono::milliseconds install = std::chrono::seconds(60);
        std::chrono::milliseconds codeServerInstall = std::chrono::seconds(180);
        std::chrono::milliseconds uninstall = std::chrono::seconds(60);
        VsixPackageSource::Limits package;
    };

    struct Dependencies {
        const ProcessRunner* runner = nullptr;
        HttpClient* http = nullptr;
        SystemPaths paths = SystemPaths(QString());
        // The extension manifest and the homepage the app was built against.
        VsixPackageSource::UrlSource manifestUri;
        VsixPackageSource::UrlSource homepage;
        CodeServerControlsLookup codeServer;
    };

    static inline const QString kExtensionId = QStringLiteral("fennick.corvana");
    static QStringList defaultEditors();

    // `packageUrl`: the configured package address, "" when none.
    CorvanaExtensionService(Dependencies dependencies, QString packageUrl, QStringList editors,
                            Limits limits);
    // Its helpers hold on to it.
    CorvanaExtensionService(const CorvanaExtensionService&) = delete;
    CorvanaExtensionService& operator=(const CorvanaExtensionService&) = delete;

    // One pass over the editors: each one's state and the highest extension version any of
    // them holds. Each editor's tool is found and asked once.
    struct EditorsInspection {
        QList<EditorExtensionStatus> statuses;
        std::optional<QString> highestVersion;
    };
    QCoro::Task<EditorsInspection> inspectEditors() const;
    // Moves an extension that only code-server's own default folder holds into the shared one.
    QCoro::Task<> migrateLegacyCodeServerExtensionIfNeeded() const;
    // One line per editor that was found; every failure line holds "fehlgeschlagen".
    QCoro::Task<QStringList>
    installInAvailableEditors(std::optional<QStringList> editorExecutables = std::nullopt,
                              bool forceReinstall = false, Progress onProgress = {}) const override;
    // One line per editor that was found: "entfernt", "nicht installiert" or "fehlgeschlagen".
    QCoro::Task<QStringList> uninstallFromAvailableEditors(Progress onProgress) const;

    const QStringList& editors() const { return m_editors; }
    const QString& packageUrl() const { return m_packageUrl; }
    const Dependencies& dependencies() const { return m_dependencies; }
    const Limits& limits() const { return m_limits; }

    // The version after "fennick.corvana@" in a list of "--show-versions" lines.
    static std::optional<QString> versionFromListing(const QString& output);

private:
    struct EditorInstallTarget {
        QString editor;
        QString cliPath;
        std::optional<QString> installedVersion;
    };

    QCoro::Task<std::optional<QString>> sharedExtensionsDirectory() const;
    QCoro::Task<std::optional<QString>> readInstalledExtensionVersion(QString cliPath, bool useShared) const;
    QCoro::Task<std::optional<QString>> getInstalledExtensionVersion(QString cliPath) const;
    QCoro::Task<bool> isExtensionInstalled(QString cliPath) const;
    // The extension among the editor's listed ones, when its listing with versions had none.
    QCoro::Task<bool> isListedWithoutVersion(QString cliPath) const;
    QCoro::Task<QString> installForEditor(QString editor, QString cliPath, QString packagePath) const;
    QCoro::Task<QString> uninstallForEditor(QString editor, QString cliPath) const;
    static QString failureDetail(const EditorCommandResult& result);
    // One failure line per target, with the reason in brackets.
    static void appendInstallFailures(QStringList& results, const QList<EditorInstallTarget>& targets,
                                      const QString& reason);

    Dependencies m_dependencies;
    QString m_packageUrl;
    QStringList m_editors;
    Limits m_limits;
    EditorCliLocator m_locator;
    EditorCommandRunner m_commands;
    VsixPackageSource m_packages;
};
