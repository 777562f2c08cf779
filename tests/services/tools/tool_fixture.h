/*
 * Builds the real lookup and command classes on top of a temporary home and fake programs. The
 * constructor fills in the host description first and then creates each object from those before
 * it, ending with the inspector. One runner is shared by the resolver, the command runner and the
 * application locator, so they start processes with the same environment.
 */
#pragma once

#include "services/tools/application_locator.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"
#include "services/tools/tool_inspector.h"
#include "support/fake_programs.h"
#include "support/temp_home.h"
#include "system/host_info.h"
#include "system/process_runner.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <memory>

// A machine of fakes: HOME and "/" in a temporary folder, PATH holding only the fake programs
// (and `which`), so nothing of the real machine can answer a lookup.
struct ToolFixture {
    TempHome home;
    FakePrograms programs;
    HostInfo host;
    // Declared in the order in which they depend on one another: members are destroyed in reverse,
    // so each object goes before those it was given.
    std::unique_ptr<ProcessRunner> runner;
    std::unique_ptr<ExecutableResolver> resolver;
    std::unique_ptr<CommandRunner> commands;
    std::unique_ptr<ApplicationLocator> applications;
    std::unique_ptr<ToolInspector> inspector;

    explicit ToolFixture(HostPlatform platform = HostPlatform::linux,
                         std::chrono::milliseconds commandTimeout = std::chrono::seconds(10),
                         std::chrono::milliseconds daemonTimeout = std::chrono::seconds(8)) {
        // Links the machine's own `which`, since the fake folder is the only place searched.
        QFile::link(QStringLiteral("/usr/bin/which"),
                    QDir(programs.binDir()).filePath(QStringLiteral("which")));
        host.platform = platform;
        // Must be set before the runner is made, which takes its environment from here.
        host.environment = home.environment(programs.binDir());
        runner = std::make_unique<ProcessRunner>(host.environment);
        resolver = std::make_unique<ExecutableResolver>(*runner, home.paths(), host, commandTimeout);
        commands = std::make_unique<CommandRunner>(*runner, *resolver, commandTimeout);
        applications = std::make_unique<ApplicationLocator>(*runner, home.paths(), host, commandTimeout);
        inspector = std::make_unique<ToolInspector>(*resolver, *commands, *applications, daemonTimeout);
    }

    // An absolute system path as the code under test sees it.
    QString system(const QString& absolutePath) const { return home.paths().system(absolutePath); }
    QString addSystemProgram(const QString& absolutePath, const QString& body) {
        return programs.addAt(system(absolutePath), body);
    }
    QString addHomeProgram(const QString& relative, const QString& body) {
        return programs.addAt(QDir(home.home()).filePath(relative), body);
    }
    void makeSystemFolder(const QString& absolutePath) const { QDir().mkpath(system(absolutePath)); }
};
