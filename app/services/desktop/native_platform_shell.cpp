#include "services/desktop/native_platform_shell.h"

#include "core/fk_logger.h"
#include "system/folder_picker.h"
#include "system/process_runner.h"
#include "utils/apple_script.h"

#include <QDir>
#include <QFileInfo>

NativePlatformShell::NativePlatformShell(const ProcessRunner* runner, HostInfo host, SystemPaths paths,
                                         FolderPicker* folderPicker, Limits limits)
    : m_runner(runner), m_host(std::move(host)), m_paths(std::move(paths)), m_folderPicker(folderPicker),
      m_limits(limits) {}

QCoro::Task<bool> NativePlatformShell::runOpener(QStringList arguments) const {
    ProcessRequest request;
    if (m_host.isMacOs()) {
        request.program = m_paths.system(QStringLiteral("/usr/bin/open"));
    } else {
        request.program = QStringLiteral("xdg-open");
    }
    request.arguments = std::move(arguments);
    // An opener may run the file manager in its own place (xdg-open without a desktop's own
    // opener): still running after the limit, it has opened the folder, and it is the user's.
    co_return co_await m_runner->launch(request, m_limits.open);
}

QCoro::Task<bool> NativePlatformShell::revealPathInFileManager(QString path) const {
    try {
        path = path.trimmed();
        if (path.isEmpty())
            co_return false;
        // Absolute, so that no path can be read as an option of the opener.
        const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        if (info.isFile()) {
            if (m_host.isMacOs()) {
                QStringList arguments;
                arguments << QStringLiteral("-R") << info.absoluteFilePath();
                co_return co_await runOpener(arguments);
            }
            // xdg-open cannot select an item: its folder opens instead.
            co_return co_await openPathInFileManager(info.absolutePath());
        }
        if (info.isDir())
            co_return co_await openPathInFileManager(info.absoluteFilePath());
        if (QFileInfo(info.absolutePath()).isDir())
            co_return co_await openPathInFileManager(info.absolutePath());
        co_return false;
    } catch (...) {
        FkLogger::warning(QStringLiteral("[shell] Revealing a path failed"));
        co_return false;
    }
}

QCoro::Task<bool> NativePlatformShell::openPathInFileManager(QString path,
                                                             bool createDirectoryIfMissing) const {
    try {
        path = path.trimmed();
        if (path.isEmpty())
            co_return false;
        const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (createDirectoryIfMissing && !QFileInfo(absolute).isDir() && !QDir().mkpath(absolute))
            co_return false;
        co_return co_await runOpener(QStringList(absolute));
    } catch (...) {
        FkLogger::warning(QStringLiteral("[shell] Opening a folder failed"));
        co_return false;
    }
}

QString NativePlatformShell::chooseFolderScript(const QString& initialFolder, const QString& prompt) {
    QString script = QStringLiteral("POSIX path of (choose folder with prompt ") + appleScriptString(prompt);
    if (!initialFolder.isEmpty())
        script += QStringLiteral(" default location (POSIX file ") + appleScriptString(initialFolder) +
                  QLatin1Char(')');
    script += QLatin1Char(')');
    return script;
}

QCoro::Task<std::optional<QString>> NativePlatformShell::pickDirectory(QString initialFolder,
                                                                       QString prompt) const {
    try {
        initialFolder = initialFolder.trimmed();
        if (!m_host.isMacOs()) {
            if (!m_folderPicker)
                co_return std::nullopt;
            const auto chosen = co_await m_folderPicker->chooseFolder(initialFolder, prompt);
            if (!chosen || chosen->trimmed().isEmpty())
                co_return std::nullopt;
            co_return chosen->trimmed();
        }
        ProcessRequest request;
        request.program = m_paths.system(QStringLiteral("/usr/bin/osascript"));
        request.arguments = {QStringLiteral("-e"), chooseFolderScript(initialFolder, prompt)};
        request.timeout = m_limits.pickDirectory;
        const ProcessResult result = co_await m_runner->run(request);
        if (!result.ok())
            co_return std::nullopt;
        const QString chosen = result.outputText().trimmed();
        if (chosen.isEmpty())
            co_return std::nullopt;
        co_return chosen;
    } catch (...) {
        FkLogger::warning(QStringLiteral("[shell] Picking a folder failed"));
        co_return std::nullopt;
    }
}
