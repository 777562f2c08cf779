#pragma once

#include "services/install/install_step.h"

#include <QList>
#include <QString>

// The ordered steps that remove a catalogue tool. Most are forgiving (a failing `brew
// uninstall` is ignored) and leave the verdict to the check that follows; the Android SDK, the
// asdf plug-ins and the command-line tool can fail. Nothing here installs anything.
class ToolUninstallSteps {
public:
    // `applicationsDir` is where the macOS application bundles live (/Applications).
    explicit ToolUninstallSteps(QString applicationsDir = QStringLiteral("/Applications"));

    // asdf plug-ins ("asdf-plugin-<name>") and the table; empty when the app cannot remove it.
    QList<InstallStep> resolveUninstallationSteps(const QString& executable) const;
    QList<InstallStep> unixUninstallationStepsFor(const QString& executable) const;

    static InstallStep removeAsdfPluginStep(const QString& plugin);
    InstallStep androidStudioUninstallStep() const;
    InstallStep androidSdkRemovalStep() const;

private:
    QString m_applicationsDir;
};
