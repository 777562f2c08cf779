#include "services/tools/application_locator.h"

#include <QFileInfo>
#include <stdexcept>

namespace {
const QString kCodexBundleId = QStringLiteral("com.openai.codex");
const QString kChromeBundleId = QStringLiteral("com.google.Chrome");

std::optional<QString> firstNonEmptyLine(const QByteArray& output) {
    for (const auto& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}
} // namespace

ApplicationLocator::ApplicationLocator(const ProcessRunner& runner, SystemPaths paths, HostInfo host,
                                       std::chrono::milliseconds timeout)
    : m_runner(runner), m_paths(std::move(paths)), m_host(std::move(host)), m_timeout(timeout) {}

bool ApplicationLocator::isDesktopAppExecutable(const QString& id) {
    return id == QLatin1String("claude-desktop") || id == QLatin1String("codex-desktop");
}

bool ApplicationLocator::skipsCliVersionProbe(const QString& id) {
    return isDesktopAppExecutable(id) || id == QLatin1String("idea");
}

bool ApplicationLocator::desktopAppCandidateExists(const QString& path) { return QFileInfo::exists(path); }

QStringList ApplicationLocator::desktopAppCandidates(const QString& id) const {
    if (id == QLatin1String("claude-desktop"))
        return {m_paths.system(QStringLiteral("/Applications/Claude.app"))};
    if (id == QLatin1String("codex-desktop"))
        return {m_paths.system(QStringLiteral("/Applications/ChatGPT.app")),
                m_paths.system(QStringLiteral("/Applications/Codex.app"))};
    return {};
}

QCoro::Task<std::optional<QString>> ApplicationLocator::resolveDesktopAppPath(QString id) const {
    for (const auto& candidate : desktopAppCandidates(id)) {
        if (!desktopAppCandidateExists(candidate))
            continue;
        if (id == QLatin1String("claude-desktop"))
            co_return candidate;
        if (co_await isCodexLineageMacOsApp(candidate))
            co_return candidate;
    }
    if (id == QLatin1String("codex-desktop"))
        co_return co_await resolveMacOsAppPathByBundleId();
    co_return std::nullopt;
}

QCoro::Task<bool> ApplicationLocator::desktopAppIsInstalled(QString id) const {
    co_return (co_await resolveDesktopAppPath(std::move(id))).has_value();
}

QCoro::Task<bool> ApplicationLocator::isCodexLineageMacOsApp(QString path) const {
    const auto identifier = co_await readMacOsBundleIdentifier(path);
    if (identifier && !identifier->isEmpty())
        co_return *identifier == kCodexBundleId;
    co_return path.endsWith(QLatin1String("Codex.app"));
}

QCoro::Task<std::optional<QString>> ApplicationLocator::readMacOsBundleIdentifier(QString path) const {
    if (!m_host.isMacOs())
        co_return std::nullopt;
    try {
        ProcessRequest request;
        request.program = QStringLiteral("defaults");
        request.arguments = {QStringLiteral("read"), path + QStringLiteral("/Contents/Info"),
                             QStringLiteral("CFBundleIdentifier")};
        request.timeout = m_timeout;
        const ProcessResult result = co_await m_runner.run(std::move(request));
        const QString identifier = result.outputText().trimmed();
        if (!result.ok() || identifier.isEmpty())
            co_return std::nullopt;
        co_return identifier;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<ProcessResult> ApplicationLocator::spotlight(QString bundleId, bool failWhenNotStarted) const {
    ProcessRequest request;
    request.program = QStringLiteral("mdfind");
    request.arguments = {QStringLiteral("kMDItemCFBundleIdentifier == '%1'").arg(bundleId)};
    request.timeout = m_timeout;
    ProcessResult result = co_await m_runner.run(std::move(request));
    if (failWhenNotStarted && !result.started)
        throw std::runtime_error("Spotlight query could not be started");
    co_return result;
}

QCoro::Task<std::optional<QString>> ApplicationLocator::resolveMacOsAppPathByBundleId() const {
    if (!m_host.isMacOs())
        co_return std::nullopt;
    try {
        const ProcessResult result = co_await spotlight(kCodexBundleId, false);
        if (!result.ok())
            co_return std::nullopt;
        const auto line = firstNonEmptyLine(result.standardOutput);
        if (line && desktopAppCandidateExists(*line))
            co_return line;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ApplicationLocator::resolveChromePath() const {
    const QString folder = m_paths.system(QStringLiteral("/Applications/Google Chrome.app"));
    if (QFileInfo(folder).isDir())
        co_return folder;
    if (!m_host.isMacOs())
        co_return std::nullopt;
    const ProcessResult result = co_await spotlight(kChromeBundleId, true);
    if (!result.ok())
        co_return std::nullopt;
    co_return firstNonEmptyLine(result.standardOutput);
}

QCoro::Task<bool> ApplicationLocator::chromeIsInstalled() const {
    if (QFileInfo(m_paths.system(QStringLiteral("/Applications/Google Chrome.app"))).isDir())
        co_return true;
    if (!m_host.isMacOs())
        co_return false;
    const ProcessResult result = co_await spotlight(kChromeBundleId, true);
    co_return result.ok() && !result.outputText().trimmed().isEmpty();
}
