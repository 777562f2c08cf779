#include "services/cli/cv_cli_install_steps.h"

#include "services/install/startup_file_script.h"
#include "utils/login_shell.h"
#include "utils/resource_text.h"
#include "utils/shell_quote.h"

namespace {
// Writes the PATH block into the start-up files of the user's login shell. Every command is
// guarded, so the function also behaves under the install script's exit-on-error.
QString shellPathFunctionText() { return serviceScript(QStringLiteral("cli/cv_cli_shell_path.sh")); }

// Reads the manifest: the download address of this platform (pinned to the announced version
// where it points at "latest"), its digest when the manifest gives one, and whether the
// address may be used at all.
QString manifestProgram() { return serviceScript(QStringLiteral("cli/cv_cli_manifest.py")); }

// Exit status 0 when the second address has the first one's scheme, host and port and no user
// information. Single quotes never occur in it: it goes into the script between them.
QString sameOriginProgram() { return serviceScript(QStringLiteral("cli/cv_cli_same_origin.py")); }

QString installFunction() { return serviceScript(QStringLiteral("cli/cv_cli_install.sh")); }
} // namespace

QString CvCliInstallSteps::shellPathFunctions() {
    // The login shell by the same rule as the PATH check's; the start-up file written whole, with
    // the same checks and messages as the asdf step's.
    return startupFileHelpersScript() + loginShellScript() + shellPathFunctionText();
}

InstallStep CvCliInstallSteps::ensureCvCliShellPathStep() {
    const QString script =
        shellPathFunctions() +
        QStringLiteral("\n\ntrap '[ -z \"${_cv_cli_block_file:-}\" ] || rm -f \"$_cv_cli_block_file\"' EXIT\n"
                       "_cv_cli_ensure_shell_path");
    return InstallStep::shell(kShellPathTitle, script);
}

InstallStep CvCliInstallSteps::unixCvCliInstallStep(const QString& title, const QUrl& manifestUrl,
                                                    const DownloadPolicy& policy) {
    QString install = installFunction();
    // The program first: it is fixed text, while the values below come from outside.
    install.replace(QStringLiteral("__CV_CLI_MANIFEST_PROGRAM__"), manifestProgram().trimmed());
    install.replace(QStringLiteral("__CV_CLI_SAME_ORIGIN_PROGRAM__"), sameOriginProgram().trimmed());
    install.replace(QStringLiteral("__CV_CLI_ALLOW_LOOPBACK_HTTP__"),
                    policy.allowsLoopbackHttp() ? QStringLiteral("1") : QStringLiteral("0"));
    install.replace(QStringLiteral("__CV_CLI_ALLOWED_HOSTS__"),
                    shellQuote(policy.hosts().join(QLatin1Char(' '))));
    install.replace(QStringLiteral("__CV_CLI_MANIFEST_URL__"),
                    shellQuote(manifestUrl.toString(QUrl::FullyEncoded)));
    const QString script =
        (shellPathFunctions() + QLatin1Char('\n') + install + QStringLiteral("\n_unix_install_cv_cli"))
            .trimmed();
    return InstallStep::shell(title, script);
}

QList<InstallStep> CvCliInstallSteps::cvCliUpdateSteps(const QUrl& manifestUrl,
                                                       const DownloadPolicy& policy) {
    return {unixCvCliInstallStep(kUpdateTitle, manifestUrl, policy), ensureCvCliShellPathStep()};
}
