#pragma once

#include "models/developer_tool_status.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "system/process_runner.h"

#include <QCoroTask>
#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <optional>

// What the plug-in rows of one catalogue build share: whether asdf is there and which
// plug-ins it has.
struct AsdfPluginLookup {
    bool asdfFound = false;
    QSet<QString> installedPlugins;
};

class AsdfInspector;

// A once-only lookup shared by the plug-in checks of one catalogue build: the first check runs
// it, the others wait for the same answer. A failed lookup counts as asdf missing.
class AsdfPluginLookupCell : public QObject {
    Q_OBJECT
public:
    explicit AsdfPluginLookupCell(AsdfInspector& asdf) : m_asdf(asdf) {}

    QCoro::Task<AsdfPluginLookup> get();

Q_SIGNALS:
    void ready();

private:
    AsdfInspector& m_asdf;
    std::optional<AsdfPluginLookup> m_value;
    bool m_started = false;
};

// The asdf side of the tool checks: asdf itself (with the shims test of the default shell),
// its plug-ins and their versions, and running asdf commands, first directly with a prepared
// environment, then through bash.
class AsdfInspector {
public:
    AsdfInspector(ExecutableResolver& resolver, const CommandRunner& commands,
                  QString bashPath = QStringLiteral("/bin/bash"));

    QCoro::Task<DeveloperToolStatus> inspectAsdf();
    // Whether a start-up file of the login shell (SHELL) puts the asdf shims on the PATH.
    bool asdfDefaultShellPathIsConfigured() const;
    QCoro::Task<DeveloperToolStatus> inspectAsdfPlugin(bool asdfFound, QString description,
                                                       QSet<QString> installedPlugins, QString displayName,
                                                       QString pluginName);

    // The installed versions in asdf's order, without its current-version star.
    QCoro::Task<QStringList> loadAsdfPluginVersions(QString pluginName);
    QCoro::Task<QSet<QString>> loadInstalledAsdfPluginNames();
    QSet<QString> loadInstalledAsdfPluginNamesFromDisk() const;
    QCoro::Task<AsdfPluginLookup> lookupPlugins();

    // Trimmed standard output of a clean run, else none.
    QCoro::Task<std::optional<QString>> runAsdfCommand(QStringList arguments);
    QCoro::Task<std::optional<QString>> runAsdfCommandDirect(QStringList arguments);
    QCoro::Task<std::optional<QString>> runAsdfCommandViaLoginShell(QStringList arguments);
    QProcessEnvironment asdfProcessEnvironment(const QString& asdfPath) const;
    // The bash text of the fallback run; arguments are quoted so none can change the command.
    static QString viaShellScript(const QStringList& arguments);

    static QSet<QString> parseAsdfPluginNames(const std::optional<QString>& output);
    static QString parseAsdfPluginLine(const QString& line);
    // "<n> Versionen installiert" and its neighbours.
    static QString pluginVersionLabel(qsizetype versionCount);

private:
    QString asdfDataDirectory() const;

    ExecutableResolver& m_resolver;
    const CommandRunner& m_commands;
    QString m_bashPath;
};
