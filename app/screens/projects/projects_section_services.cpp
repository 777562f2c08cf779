/*
 * Opens a folder in a terminal, by one of two routes chosen from the host information. Blank
 * input, a failed start and a thrown error all come back as false, so a caller has a single result
 * to test.
 */
#include "screens/projects/projects_section_services.h"

#include "system/process_runner.h"

#include <QDir>
#include <QFileInfo>

TerminalFolderOpener::TerminalFolderOpener(const ProcessRunner& runner, HostInfo host, SystemPaths paths,
                                           std::chrono::milliseconds settle)
    : m_runner(runner), m_host(std::move(host)), m_paths(std::move(paths)), m_settle(settle) {}

QCoro::Task<bool> TerminalFolderOpener::open(QString folder) const {
    try {
        folder = folder.trimmed();
        if (folder.isEmpty())
            co_return false;
        // Absolute, so that no folder name can be read as an option.
        const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        ProcessRequest request;
        if (m_host.isMacOs()) {
            request.program = m_paths.system(QStringLiteral("/usr/bin/open"));
            request.arguments = {QStringLiteral("-a"), QStringLiteral("Terminal"), absolute};
            request.timeout = std::chrono::seconds(15);
            // This route waits for the command to end and judges by its result, within the 15
            // second timeout.
            const ProcessResult result = co_await m_runner.run(std::move(request));
            co_return result.ok();
        }
        // Checked here because the folder becomes the working directory of the new process rather
        // than an argument.
        if (!QFileInfo(absolute).isDir())
            co_return false;
        request.program = QStringLiteral("x-terminal-emulator");
        request.workingDirectory = absolute;
        co_return co_await m_runner.launch(std::move(request), m_settle);
    } catch (...) {
        co_return false;
    }
}
