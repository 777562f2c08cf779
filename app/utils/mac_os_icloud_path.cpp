#include "utils/mac_os_icloud_path.h"

#include "system/process_runner.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Reads the path from its argument, never from the script text, so no path can change what
// the script does.
const char* const kCanonicalPathScript = R"(import Foundation
let raw = CommandLine.arguments.count > 1 ? CommandLine.arguments[1] : ""
let expanded = (raw as NSString).expandingTildeInPath
let url = URL(fileURLWithPath: expanded, isDirectory: true)
if FileManager.default.fileExists(atPath: url.path) {
    print(url.resolvingSymlinksInPath().path)
} else {
    let parent = url.deletingLastPathComponent()
    if parent.path.isEmpty {
        print(url.standardized.path)
    } else {
        print(parent.resolvingSymlinksInPath().appendingPathComponent(url.lastPathComponent).path)
    }
})";
} // namespace

MacOsICloudPath::MacOsICloudPath(const ProcessRunner* runner, HostInfo host, SystemPaths paths, Limits limits)
    : m_runner(runner), m_host(std::move(host)), m_paths(std::move(paths)), m_limits(limits) {}

QCoro::Task<bool> MacOsICloudPath::isICloudSyncedPath(QString path) const {
    path = path.trimmed();
    if (path.isEmpty())
        co_return false;
    const QString fragment = QString::fromLatin1(marker);
    if (path.contains(fragment))
        co_return true;
    const auto canonical = co_await resolveCanonicalPath(path);
    co_return canonical && !canonical->isEmpty() && canonical->contains(fragment);
}

QCoro::Task<std::optional<QString>> MacOsICloudPath::resolveCanonicalPath(QString path) const {
    path = path.trimmed();
    if (path.isEmpty())
        co_return std::nullopt;
    if (!m_host.isMacOs())
        co_return resolveInProcess(path);
    try {
        ProcessRequest request;
        request.program = m_paths.system(QStringLiteral("/usr/bin/swift"));
        request.arguments = {QStringLiteral("-e"), QString::fromUtf8(kCanonicalPathScript), path};
        request.timeout = m_limits.resolve;
        const ProcessResult result = co_await m_runner->run(request);
        if (!result.ok())
            co_return resolveCanonicalPathFallback(path);
        const QString output = result.outputText().trimmed();
        co_return output.isEmpty() ? resolveCanonicalPathFallback(path) : output;
    } catch (...) {
        co_return resolveCanonicalPathFallback(path);
    }
}

QString MacOsICloudPath::resolveCanonicalPathFallback(const QString& path) {
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (info.isDir()) {
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? absolute : canonical;
    }
    const QFileInfo parent(info.absolutePath());
    if (parent.isDir()) {
        const QString canonicalParent = parent.canonicalFilePath();
        if (!canonicalParent.isEmpty())
            return canonicalParent + QLatin1Char('/') + path.section(QLatin1Char('/'), -1);
    }
    return absolute;
}

QString MacOsICloudPath::resolveInProcess(const QString& path) const {
    QString expanded = path;
    if (expanded == QLatin1String("~"))
        expanded = m_paths.home();
    else if (expanded.startsWith(QLatin1String("~/")))
        expanded = m_paths.home() + expanded.mid(1);
    QString current = QDir::cleanPath(QFileInfo(expanded).absoluteFilePath());
    QStringList missing;
    // Walk up to the deepest part that exists; a new folder below a link into iCloud Drive
    // still resolves into iCloud Drive.
    while (!QFileInfo::exists(current) && current != QLatin1String("/") && !current.isEmpty()) {
        missing.prepend(QFileInfo(current).fileName());
        current = QFileInfo(current).absolutePath();
    }
    QString resolved = QFileInfo(current).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = current;
    for (const auto& piece : std::as_const(missing))
        resolved = QDir(resolved).filePath(piece);
    return resolved;
}
