/*
 * Inspects, installs and removes one extension by running the editors' own command lines. Each
 * operation has m_locator find an editor's CLI and m_commands run it, while m_packages supplies
 * the manifest and the VSIX file. An install first collects the editors, then fetches the
 * manifest, drops the editors that are current, resolves the package once and installs it in one
 * editor after another. Failed commands and downloads become German result lines, so one editor's
 * failure does not stop the next. For code-server the commands can work on the shared extensions
 * folder or on its own one, chosen by a flag.
 */
#include "services/cli/corvana_extension_service.h"

#include "utils/semver.h"

#include <stdexcept>

namespace {
QStringList listWithVersionsArguments() {
    return {QStringLiteral("--list-extensions"), QStringLiteral("--show-versions")};
}
QStringList listArguments() { return {QStringLiteral("--list-extensions")}; }

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }
} // namespace

QStringList CorvanaExtensionService::defaultEditors() {
    return {QStringLiteral("code"), QStringLiteral("cursor"), QStringLiteral("antigravity"),
            QStringLiteral("code-server")};
}

// The helpers are built from m_dependencies and m_limits, so those two members must be declared
// before them. The runner and the HTTP client are dereferenced here and must not be null.
CorvanaExtensionService::CorvanaExtensionService(Dependencies dependencies, QString packageUrl,
                                                 QStringList editors, Limits limits)
    : m_dependencies(std::move(dependencies)), m_packageUrl(std::move(packageUrl)),
      m_editors(std::move(editors)), m_limits(limits),
      m_locator(*m_dependencies.runner, m_dependencies.paths, m_limits.query),
      m_commands(*m_dependencies.runner, m_dependencies.codeServer),
      m_packages(*m_dependencies.http, m_dependencies.paths, m_dependencies.manifestUri,
                 m_dependencies.homepage, m_limits.package) {}

QCoro::Task<std::optional<QString>> CorvanaExtensionService::sharedExtensionsDirectory() const {
    return sharedCodeServerExtensionsDirectory(m_dependencies.codeServer);
}

std::optional<QString> CorvanaExtensionService::versionFromListing(const QString& output) {
    const QString prefix = kExtensionId + QLatin1Char('@');
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.toLower().startsWith(prefix))
            return trimmed.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

// None stands for a failed command, an exception and an extension that is not listed alike, so
// callers cannot tell these apart.
QCoro::Task<std::optional<QString>>
CorvanaExtensionService::readInstalledExtensionVersion(QString cliPath, bool useShared) const {
    try {
        QStringList arguments = listWithVersionsArguments();
        const EditorCommandResult result =
            co_await m_commands.run(std::move(cliPath), std::move(arguments), m_limits.query, useShared);
        if (result.exitCode != 0)
            co_return std::nullopt;
        co_return versionFromListing(result.standardOutput);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>>
CorvanaExtensionService::getInstalledExtensionVersion(QString cliPath) const {
    auto version = co_await readInstalledExtensionVersion(cliPath, true);
    // Only code-server has a second folder to look in, so for other editors the first answer is
    // final.
    if (!version && EditorCliLocator::isCodeServerCli(cliPath))
        version = co_await readInstalledExtensionVersion(cliPath, false);
    co_return version;
}

QCoro::Task<bool> CorvanaExtensionService::isExtensionInstalled(QString cliPath) const {
    const auto version = co_await getInstalledExtensionVersion(cliPath);
    // An empty version counts as installed too; only a missing one leads to the listing without
    // versions.
    if (version)
        co_return true;
    co_return co_await isListedWithoutVersion(std::move(cliPath));
}

QCoro::Task<bool> CorvanaExtensionService::isListedWithoutVersion(QString cliPath) const {
    try {
        QStringList arguments = listArguments();
        EditorCommandResult result = co_await m_commands.run(cliPath, arguments, m_limits.query, true);
        if (result.exitCode != 0) {
            // The second run follows a failed exit code, not a listing without the id, and is made
            // for code-server only.
            if (!EditorCliLocator::isCodeServerCli(cliPath))
                co_return false;
            result = co_await m_commands.run(cliPath, arguments, m_limits.query, false);
            if (result.exitCode != 0)
                co_return false;
        }
        // This listing has no versions, so the whole line must equal the id; a prefix test would
        // also accept longer ids.
        for (const QString& line : result.standardOutput.split(QLatin1Char('\n')))
            if (line.trimmed().toLower() == kExtensionId)
                co_return true;
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<CorvanaExtensionService::EditorsInspection> CorvanaExtensionService::inspectEditors() const {
    EditorsInspection inspection;
    for (const QString& editor : m_editors) {
        try {
            const auto cli = co_await m_locator.resolveEditorCli(editor);
            if (!cli) {
                // A missing CLI still gets an entry, so the list follows the order of m_editors
                // and leaves no editor out.
                inspection.statuses.append(EditorExtensionStatus{editor, false, false, std::nullopt});
                continue;
            }
            const auto version = co_await getInstalledExtensionVersion(*cli);
            bool installed = version.has_value();
            // Asked only when no version was found, which saves a further command for editors that
            // listed one.
            if (!installed)
                installed = co_await isListedWithoutVersion(*cli);
            inspection.statuses.append(EditorExtensionStatus{editor, true, installed, cli});
            // Versions are compared as semantic versions, so after 1.9.0 a 1.10.0 becomes the
            // highest, which a text comparison would get wrong. An empty version marks the editor
            // as installed but does not take part here.
            if (version && !version->isEmpty() &&
                (!inspection.highestVersion || compareSemver(*version, *inspection.highestVersion) > 0))
                inspection.highestVersion = version;
        } catch (const std::exception&) {
            // An editor whose lookup or query throws is entered like one without a CLI, and the
            // loop goes on to the next.
            inspection.statuses.append(EditorExtensionStatus{editor, false, false, std::nullopt});
        }
    }
    co_return inspection;
}

QCoro::Task<> CorvanaExtensionService::migrateLegacyCodeServerExtensionIfNeeded() const {
    const auto cli = co_await m_locator.resolveEditorCli(QStringLiteral("code-server"));
    if (!cli)
        co_return;
    const auto shared = co_await readInstalledExtensionVersion(*cli, true);
    // A version in the shared folder means there is nothing to migrate, so later calls end here
    // after one query.
    if (shared)
        co_return;
    const auto legacy = co_await readInstalledExtensionVersion(*cli, false);
    if (!legacy)
        co_return;
    std::optional<QStringList> onlyCodeServer = QStringList{QStringLiteral("code-server")};
    Progress silent;
    // The install must be forced. The version lookup inside falls back to code-server's own
    // folder, so a copy of 1.4.0 there would count as current against a remote 1.4.0 and nothing
    // would reach the shared folder. The empty progress callback keeps the run silent.
    co_await installInAvailableEditors(std::move(onlyCodeServer), true, std::move(silent));
}

// Gives each target its own line with the same reason, for failures that happen before any editor
// is touched.
void CorvanaExtensionService::appendInstallFailures(QStringList& results,
                                                    const QList<EditorInstallTarget>& targets,
                                                    const QString& reason) {
    for (const auto& target : targets)
        results.append(target.editor + QStringLiteral(": Extension-Installation fehlgeschlagen (") + reason +
                       QLatin1Char(')'));
}

QCoro::Task<QStringList>
CorvanaExtensionService::installInAvailableEditors(std::optional<QStringList> editorExecutables,
                                                   bool forceReinstall, Progress onProgress) const {
    const auto report = [&onProgress](const QString& line) {
        if (onProgress)
            onProgress(line);
    };
    // No list means the configured editors, whereas an empty list means none and ends with an
    // empty result.
    const QStringList editors = editorExecutables.value_or(m_editors);
    QList<EditorInstallTarget> targets;
    for (const QString& editor : editors) {
        report(editor + QStringLiteral(": Suche Editor-CLI..."));
        const auto cli = co_await m_locator.resolveEditorCli(editor);
        if (!cli) {
            report(editor + QStringLiteral(": Editor-CLI nicht gefunden."));
            // An editor without a CLI is only told through the progress callback; it gets no line
            // in the results.
            continue;
        }
        const auto version = co_await getInstalledExtensionVersion(*cli);
        targets.append(EditorInstallTarget{editor, *cli, version});
    }
    QStringList results;
    // With no editor to serve, the method ends before it asks for the manifest or the package.
    if (targets.isEmpty())
        co_return results;

    // A manifest from a host it was not asked of fails the install, rather than counting as
    // none and installing the configured package as if nothing had happened.
    std::optional<RemoteExtensionInstallInfo> manifest;
    QString refusedManifest;
    try {
        manifest = co_await m_packages.fetchRemoteInstallInfo();
    } catch (const VsixDownloadError& error) {
        refusedManifest = error.text();
    }
    if (!refusedManifest.isEmpty()) {
        appendInstallFailures(results, targets, refusedManifest);
        report(refusedManifest);
        co_return results;
    }
    // A missing manifest and a manifest without a version both become an empty text here; the
    // check below tells them apart again through `manifest`.
    const QString remoteVersion = manifest ? manifest->version.value_or(QString()) : QString();
    if (!remoteVersion.isEmpty())
        report(QStringLiteral("Aktuelle Extension-Version: ") + remoteVersion + QStringLiteral("."));
    const QString manifestUrl = manifest ? manifest->downloadUrl.value_or(QString()) : QString();
    const bool fromManifest = !manifestUrl.isEmpty();
    // The manifest's package goes first, and the configured one is used when the manifest is
    // missing or names no address.
    const QString packageUrl = fromManifest ? manifestUrl : m_packageUrl;

    QList<EditorInstallTarget> toInstall;
    for (const auto& target : std::as_const(targets)) {
        const QString installed = target.installedVersion.value_or(QString());
        const QString wanted = remoteVersion.isEmpty() ? QStringLiteral("0") : remoteVersion;
        // An editor is skipped only when nothing forces the install, a manifest came and the
        // installed version is known and not older. With remote 1.4.0, an installed 1.3.9 is
        // replaced, while 1.4.0 and 1.5.0 stay, so nothing is downgraded. A manifest without a
        // version compares against "0", so a known 1.3.9 stays as well. Without a manifest every
        // target is installed.
        const bool current =
            !forceReinstall && manifest && !installed.isEmpty() && compareSemver(installed, wanted) >= 0;
        if (!current) {
            toInstall.append(target);
            continue;
        }
        const QString line = target.editor + QStringLiteral(": Corvana-Extension ist bereits aktuell (") +
                             installed + QStringLiteral(").");
        results.append(line);
        report(line);
    }
    if (toInstall.isEmpty())
        co_return results;

    // The manifest's digest belongs to the manifest's package only.
    const std::optional<QString> digest = fromManifest && manifest ? manifest->sha256 : std::nullopt;
    // An empty configured address is handed over as none rather than as an empty text.
    const std::optional<QString> configured =
        m_packageUrl.isEmpty() ? std::nullopt : std::optional<QString>(m_packageUrl);
    // Declared outside the try block because it must outlive the install loop, which reads the
    // file at its path.
    VsixPackage package;
    try {
        package = co_await m_packages.resolveVsixFile(packageUrl, digest, onProgress, configured);
    } catch (const std::exception& error) {
        const QString text = errorText(error);
        // Only the editors still to be installed get a failure line; those found current keep the
        // line they already have.
        appendInstallFailures(results, toInstall, text);
        report(QStringLiteral("VSIX-Download fehlgeschlagen (") + text + QLatin1Char(')'));
        co_return results;
    }
    for (const auto& target : std::as_const(toInstall)) {
        report(target.editor + QStringLiteral(": Installiere Extension..."));
        // installForEditor turns failures into text, so the loop reaches the remaining editors
        // after a failed one.
        const QString line = co_await installForEditor(target.editor, target.cliPath, package.path);
        results.append(line);
        report(line);
    }
    // `package` owns a downloaded file's folder, which goes away here.
    co_return results;
}

// Standard output stands in when the error output is blank, so a message printed there is not
// lost.
QString CorvanaExtensionService::failureDetail(const EditorCommandResult& result) {
    const QString error = result.standardError.trimmed();
    return error.isEmpty() ? result.standardOutput.trimmed() : error;
}

QCoro::Task<QString> CorvanaExtensionService::installForEditor(QString editor, QString cliPath,
                                                               QString packagePath) const {
    const QString failed = editor + QStringLiteral(": Extension-Installation fehlgeschlagen");
    try {
        const bool codeServer = EditorCliLocator::isCodeServerCli(cliPath);
        // The running local instances are stopped before the shared folder is changed. If stopping
        // throws, the install command is not run and the handler below answers with a failure
        // line.
        if (codeServer) {
            CodeServerControls* controls = m_dependencies.codeServer ? m_dependencies.codeServer() : nullptr;
            if (controls)
                co_await controls->stopAllLocal();
        }
        // With --force the editor's CLI replaces an installed copy without asking, which a run
        // without a user needs.
        QStringList arguments{QStringLiteral("--install-extension"), packagePath, QStringLiteral("--force")};
        // Code-server has a time limit of its own for installs.
        const auto limit = codeServer ? m_limits.codeServerInstall : m_limits.install;
        const EditorCommandResult result =
            co_await m_commands.run(cliPath, std::move(arguments), limit, true);
        if (result.exitCode == 0)
            co_return editor + QStringLiteral(": Corvana-Extension installiert.");
        const QString detail = failureDetail(result);
        // The brackets are left out when the command printed nothing, so the line never ends in an
        // empty pair.
        co_return detail.isEmpty() ? failed : failed + QStringLiteral(" (") + detail + QLatin1Char(')');
    } catch (const std::exception& error) {
        co_return failed + QStringLiteral(" (") + errorText(error) + QLatin1Char(')');
    }
}

QCoro::Task<QString> CorvanaExtensionService::uninstallForEditor(QString editor, QString cliPath) const {
    const QString failed = editor + QStringLiteral(": Extension-Deinstallation fehlgeschlagen");
    try {
        // Removal goes by the extension's id, so it needs neither the manifest nor a package.
        QStringList arguments{QStringLiteral("--uninstall-extension"), kExtensionId};
        const EditorCommandResult result =
            co_await m_commands.run(std::move(cliPath), std::move(arguments), m_limits.uninstall, true);
        if (result.exitCode == 0)
            co_return editor + QStringLiteral(": Corvana-Extension entfernt.");
        const QString detail = failureDetail(result);
        co_return detail.isEmpty() ? failed : failed + QStringLiteral(" (") + detail + QLatin1Char(')');
    } catch (const std::exception& error) {
        co_return failed + QStringLiteral(" (") + errorText(error) + QLatin1Char(')');
    }
}

// Goes through the configured editors one by one. Each one with a CLI adds a single line to the
// results, whether the extension was removed, could not be removed or was not there; the same line
// goes to the progress callback.
QCoro::Task<QStringList> CorvanaExtensionService::uninstallFromAvailableEditors(Progress onProgress) const {
    const auto report = [&onProgress](const QString& line) {
        if (onProgress)
            onProgress(line);
    };
    QStringList results;
    for (const QString& editor : m_editors) {
        report(editor + QStringLiteral(": Suche Editor-CLI..."));
        const auto cli = co_await m_locator.resolveEditorCli(editor);
        if (!cli) {
            report(editor + QStringLiteral(": Editor-CLI nicht gefunden."));
            continue;
        }
        QString line;
        // Asked first so that an editor without the extension gets a plain note instead of a
        // failed uninstall command.
        const bool installed = co_await isExtensionInstalled(*cli);
        if (installed) {
            report(editor + QStringLiteral(": Entferne Extension..."));
            line = co_await uninstallForEditor(editor, *cli);
        } else {
            line = editor + QStringLiteral(": Corvana-Extension nicht installiert.");
        }
        results.append(line);
        report(line);
    }
    co_return results;
}
