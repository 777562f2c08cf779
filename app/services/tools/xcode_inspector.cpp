#include "services/tools/xcode_inspector.h"

#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_inspector.h"

#include <QFileInfo>

namespace {
QStringList printPathArguments() { return {QStringLiteral("-p")}; }
QStringList dashVersionArguments() { return {QStringLiteral("-version")}; }
QStringList versionArguments() { return {QStringLiteral("--version")}; }
} // namespace

XcodeInspector::XcodeInspector(ExecutableResolver& resolver, const CommandRunner& commands)
    : m_resolver(resolver), m_commands(commands) {}

DeveloperToolStatus XcodeInspector::commandLineToolsStatus() {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("xcode-clt"));
    status.infoText = QStringLiteral("Installiert die Apple Xcode Command Line Tools. Ein macOS-Dialog kann "
                                     "erscheinen; danach sind Git, Homebrew und weitere Tools verfügbar.");
    status.versionLabel = ToolInspector::kNotInstalled;
    return status;
}

DeveloperToolStatus XcodeInspector::xcodeStatus() {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("xcode"));
    status.infoText =
        QStringLiteral("Installiert xcodes, Xcode 26.5, iOS-Simulator-Runtimes und CocoaPods. Für den "
                       "Xcode-Download wird ggf. eine Apple-ID abgefragt; Administratorrechte sind für "
                       "xcode-select erforderlich.");
    status.versionLabel = ToolInspector::kNotInstalled;
    return status;
}

QCoro::Task<std::optional<QString>> XcodeInspector::selectedDeveloperFolder() {
    if (!m_resolver.host().isMacOs())
        co_return std::nullopt;
    co_return co_await m_commands.runCommand(QStringLiteral("xcode-select"), printPathArguments());
}

QCoro::Task<DeveloperToolStatus> XcodeInspector::inspectXcodeCommandLineTools() {
    if (!m_resolver.host().isMacOs())
        co_return co_await inspectCompilerInPlaceOfCommandLineTools();
    DeveloperToolStatus status = commandLineToolsStatus();
    const auto folder = co_await selectedDeveloperFolder();
    if (!folder || folder->trimmed().isEmpty())
        co_return status;
    status.installed = true;
    status.versionLabel = ToolInspector::versionLabelFrom(
        co_await m_commands.runCommand(QStringLiteral("xcodebuild"), dashVersionArguments()));
    status.executablePath = folder->trimmed();
    co_return status;
}

QCoro::Task<DeveloperToolStatus> XcodeInspector::inspectCompilerInPlaceOfCommandLineTools() {
    DeveloperToolStatus status = commandLineToolsStatus();
    const auto compiler = co_await m_resolver.resolve(QStringLiteral("cc"));
    if (!compiler)
        co_return status;
    status.installed = true;
    status.versionLabel =
        ToolInspector::versionLabelFrom(co_await m_commands.runResolved(*compiler, versionArguments()));
    status.executablePath = QFileInfo(*compiler).path();
    co_return status;
}

QCoro::Task<bool> XcodeInspector::isFullXcodeInstalled() {
    if (QFileInfo(m_resolver.paths().system(kDeveloperFolder)).isDir())
        co_return true;
    const auto folder = co_await selectedDeveloperFolder();
    co_return folder && folder->contains(QLatin1String("Xcode.app"));
}

QCoro::Task<std::optional<QString>> XcodeInspector::readFullXcodeVersion() {
    if (!m_resolver.host().isMacOs())
        co_return std::nullopt;
    const auto xcodebuild = co_await m_resolver.resolve(QStringLiteral("xcodebuild"));
    if (!xcodebuild)
        co_return std::nullopt;
    QMap<QString, QString> environment{
        {QStringLiteral("DEVELOPER_DIR"), m_resolver.paths().system(kDeveloperFolder)}};
    co_return co_await m_commands.runResolved(*xcodebuild, dashVersionArguments(), std::move(environment));
}

QCoro::Task<DeveloperToolStatus> XcodeInspector::inspectXcode() {
    DeveloperToolStatus status = xcodeStatus();
    // Xcode exists only on macOS; a folder of that name elsewhere is not it.
    if (!m_resolver.host().isMacOs())
        co_return status;
    const bool present = co_await isFullXcodeInstalled();
    if (!present)
        co_return status;
    status.installed = true;
    status.versionLabel = ToolInspector::versionLabelFrom(co_await readFullXcodeVersion());
    status.executablePath = co_await m_resolver.resolve(QStringLiteral("xcodes"));
    co_return status;
}
