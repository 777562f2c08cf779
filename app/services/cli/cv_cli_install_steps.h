#pragma once

#include "services/cli/download_policy.h"
#include "services/install/install_step.h"

#include <QList>
#include <QString>
#include <QUrl>

// The install steps of the platform's command-line tool: the script that fetches `wk` from
// its manifest into $HOME/.local/bin (with the link `cv` beside it), and the step that puts
// that folder on the login shell's PATH.
class CvCliInstallSteps {
public:
    static inline const QString kInstallTitle = QStringLiteral("cv CLI installieren");
    static inline const QString kUpdateTitle = QStringLiteral("cv CLI aktualisieren");
    static inline const QString kShellPathTitle = QStringLiteral("cv CLI in der Standard-Shell einrichten");
    static inline const QString kBlockMarker = QStringLiteral("# cv CLI (Corvana)");
    static inline const QString kLegacyBlockMarker = QStringLiteral("# added by Corvana local client");

    // The bash functions `_cv_cli_ensure_shell_path` and `_unix_ensure_local_bin_in_path`,
    // which write the PATH block into the login shell's start-up files. Other install scripts
    // that put programs into $HOME/.local/bin use them as well.
    static QString shellPathFunctions();

    // Downloads from the manifest at `manifestUrl`; `policy` says which download addresses
    // the script accepts.
    static InstallStep unixCvCliInstallStep(const QString& title, const QUrl& manifestUrl,
                                            const DownloadPolicy& policy);
    static InstallStep ensureCvCliShellPathStep();
    // The install step titled as an update, then the shell PATH step.
    static QList<InstallStep> cvCliUpdateSteps(const QUrl& manifestUrl, const DownloadPolicy& policy);
};
