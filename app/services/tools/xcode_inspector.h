#pragma once

#include "models/developer_tool_status.h"
#include "services/tools/command_runner.h"
#include "services/tools/executable_resolver.h"

#include <QCoroTask>
#include <optional>

// The checks of the Xcode Command Line Tools and the full Xcode. On macOS they ask
// xcode-select and xcodebuild; elsewhere no Apple program is started: the command line tools
// stand for the machine's C compiler (what they bring on macOS) and Xcode is never present.
class XcodeInspector {
public:
    static inline const QString kDeveloperFolder =
        QStringLiteral("/Applications/Xcode.app/Contents/Developer");

    XcodeInspector(ExecutableResolver& resolver, const CommandRunner& commands);

    QCoro::Task<DeveloperToolStatus> inspectXcodeCommandLineTools();
    QCoro::Task<DeveloperToolStatus> inspectXcode();
    QCoro::Task<bool> isFullXcodeInstalled();
    QCoro::Task<std::optional<QString>> readFullXcodeVersion();

    static DeveloperToolStatus commandLineToolsStatus();
    static DeveloperToolStatus xcodeStatus();

private:
    QCoro::Task<DeveloperToolStatus> inspectCompilerInPlaceOfCommandLineTools();
    QCoro::Task<std::optional<QString>> selectedDeveloperFolder();

    ExecutableResolver& m_resolver;
    const CommandRunner& m_commands;
};
