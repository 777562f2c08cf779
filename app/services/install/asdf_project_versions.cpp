#include "services/install/asdf_project_versions.h"

#include "generated/localizations/app_localizations.h"
#include "services/install/asdf_install_scripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <memory>

namespace {
bool isSkippedFolder(const QString& name) {
    static const QSet<QString> skipped{
        QStringLiteral(".git"),    QStringLiteral("node_modules"), QStringLiteral(".dart_tool"),
        QStringLiteral("build"),   QStringLiteral("vendor"),       QStringLiteral("Pods"),
        QStringLiteral(".gradle"), QStringLiteral("dist"),         QStringLiteral("coverage")};
    return skipped.contains(name);
}

std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(file.readAll());
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

// One run's view of its steps; dies with the run.
struct RunState {
    QHash<QString, InstallProgressStepStatus> statuses;
    bool missingSeen = false;
};
} // namespace

QString AsdfProjectVersions::stepIdFor(const AsdfToolVersion& version) {
    return QStringLiteral("asdf:") + version.plugin + QLatin1Char(':') + version.version;
}

void AsdfProjectVersions::collectAsdfToolVersions(const QString& folder, int depth,
                                                  QList<AsdfToolVersion>& into) {
    if (depth > kMaxDepth)
        return;
    // Links are not followed: a link out of the project (or back into it) would widen the scan
    // beyond what the project holds.
    const auto entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const auto& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (!isSkippedFolder(name))
                collectAsdfToolVersions(entry.filePath(), depth + 1, into);
        } else if (name == QLatin1String(".tool-versions")) {
            if (const auto text = readUtf8(entry.filePath()))
                into.append(parseAsdfToolVersionsFile(*text));
        }
    }
}

QList<AsdfToolVersion> AsdfProjectVersions::readProjectAsdfToolVersions(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return {};
    QList<AsdfToolVersion> versions;
    collectAsdfToolVersions(folder, 0, versions);
    return dedupeAsdfToolVersions(versions);
}

QCoro::Task<int>
AsdfProjectVersions::installClonedProjectAsdfVersions(const ShellScriptRunner& runner, Callbacks callbacks,
                                                      QString projectFolder,
                                                      const AppLocalizations& localizations) {
    const auto running = DeveloperToolInstallState::running;
    callbacks.setStepStatus(kStepId, InstallProgressStepStatus::running);
    callbacks.publish(localizations.local_clone_asdf_scanning(), running);
    const QList<AsdfToolVersion> versions = readProjectAsdfToolVersions(projectFolder);
    if (callbacks.isCancelled())
        co_return kCancelledExitCode;
    if (versions.isEmpty()) {
        callbacks.setStepStatus(kStepId, InstallProgressStepStatus::skipped);
        callbacks.publish(localizations.local_clone_asdf_none(), running);
        co_return 0;
    }

    auto state = std::make_shared<RunState>();
    QList<InstallProgressStep> steps;
    for (const auto& version : versions) {
        steps.append({stepIdFor(version), version.plugin + QLatin1Char(' ') + version.version,
                      InstallProgressStepStatus::pending});
        state->statuses.insert(stepIdFor(version), InstallProgressStepStatus::pending);
    }
    callbacks.replaceStep(kStepId, steps);

    const auto mark = [state, callbacks](const AsdfInstallMarker& marker, InstallProgressStepStatus status) {
        if (!marker.plugin || !marker.version)
            return;
        const QString id = stepIdFor({*marker.plugin, *marker.version});
        state->statuses.insert(id, status);
        callbacks.setStepStatus(id, status);
    };
    ShellScriptRunner::LineCallback onLine = [state, callbacks, mark, &localizations](const QString& raw) {
        const QString line = raw.trimmed();
        if (callbacks.isCancelled() || line.isEmpty())
            return;
        const auto marker = parseAsdfInstallMarker(line);
        if (!marker) {
            callbacks.publish(line, DeveloperToolInstallState::running);
            return;
        }
        const QString plugin = marker->plugin.value_or(QString());
        const QString version = marker->version.value_or(QString());
        switch (marker->kind) {
        case AsdfInstallMarkerKind::start:
            mark(*marker, InstallProgressStepStatus::running);
            callbacks.publish(localizations.local_clone_asdf_installing(plugin, version),
                              DeveloperToolInstallState::running);
            break;
        case AsdfInstallMarkerKind::already:
            mark(*marker, InstallProgressStepStatus::done);
            callbacks.publish(localizations.local_clone_asdf_already(plugin, version),
                              DeveloperToolInstallState::running);
            break;
        case AsdfInstallMarkerKind::done:
            mark(*marker, InstallProgressStepStatus::done);
            callbacks.publish(localizations.local_clone_asdf_done(plugin, version),
                              DeveloperToolInstallState::running);
            break;
        case AsdfInstallMarkerKind::fail:
            mark(*marker, InstallProgressStepStatus::failed);
            callbacks.publish(localizations.local_clone_asdf_failed(plugin, version),
                              DeveloperToolInstallState::running);
            break;
        case AsdfInstallMarkerKind::missing:
            state->missingSeen = true;
            callbacks.publish(localizations.local_clone_asdf_missing(), DeveloperToolInstallState::running);
            break;
        }
    };

    const QString script = AsdfInstallScripts::projectVersionsScript(versions);
    const int exitCode = co_await runner.run(script, onLine, callbacks.onProcess);
    if (callbacks.isCancelled())
        co_return kCancelledExitCode;
    if (exitCode == 127 && !state->missingSeen)
        callbacks.publish(localizations.local_clone_asdf_missing(), running);
    const auto leftOver = exitCode == 0 ? InstallProgressStepStatus::done : InstallProgressStepStatus::failed;
    for (const auto& version : versions) {
        const QString id = stepIdFor(version);
        const auto status = state->statuses.value(id);
        if (status == InstallProgressStepStatus::pending || status == InstallProgressStepStatus::running) {
            state->statuses.insert(id, leftOver);
            callbacks.setStepStatus(id, leftOver);
        }
    }
    co_return exitCode;
}
