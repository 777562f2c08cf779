#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// One install or uninstall step: a German title (shown as "Starte: " + title and in failure
// texts) and the bash script the session runs. Two steps need more than a script, because they
// may need administrator rights on macOS; their markers make the session hand them to the
// Homebrew and Docker Desktop runners instead (their script stays empty then).
struct InstallStep {
    QString title;
    QString script;
    bool macOsBrewEnsure = false;
    bool macOsDockerInstall = false;

    static InstallStep shell(QString title, QString script) {
        return {std::move(title), std::move(script), false, false};
    }

    // "Homebrew sicherstellen": installs Homebrew when it is missing, then prints its version.
    static InstallStep ensureBrew();
    // "Docker Desktop installieren und starten": installs Docker Desktop when it is missing and
    // waits for its daemon.
    static InstallStep dockerDesktop();

    bool isPlainScript() const { return !macOsBrewEnsure && !macOsDockerInstall; }
    friend bool operator==(const InstallStep&, const InstallStep&) = default;
};

// Where the per-tool step tables plug into the step resolution. The resolution
// (InstallStepResolver) asks a provider for the base list of an executable id and then puts the
// Xcode Command Line Tools step in front of a non-empty list on macOS; the uninstall session asks
// it for the uninstall list as it is. A provider builds its lists afresh on every call.
//
// The per-tool tables (every catalogue tool, the mobile toolchains, asdf) implement this
// interface; `BasicInstallStepProvider` below knows only the two steps the install domain runs
// itself (Homebrew, Docker Desktop) and is what a service gets until it is given a fuller one.
class InstallStepProvider {
public:
    virtual ~InstallStepProvider() = default;

    // A complete answer that skips the base list and the Xcode Command Line Tools step (the
    // command-line tool's update path when it is installed); none to resolve as usual.
    virtual QCoro::Task<std::optional<QList<InstallStep>>> overridingInstallationSteps(QString executable);
    // The ordered install steps of the id without the Xcode Command Line Tools step; empty when
    // nothing is known for it.
    virtual QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) = 0;
    // The ordered uninstall steps of the id (never carrying a marker); empty when it has none.
    virtual QList<InstallStep> uninstallationSteps(const QString& executable) const = 0;
};

// Homebrew ("brew": the Homebrew step) and Docker Desktop ("docker": the Homebrew step, then
// the Docker Desktop step); nothing to uninstall.
class BasicInstallStepProvider : public InstallStepProvider {
public:
    QCoro::Task<QList<InstallStep>> baseInstallationSteps(QString executable) override;
    QList<InstallStep> uninstallationSteps(const QString& executable) const override;
};
