#include "services/tools/asdf_inspector.h"

#include "system/signal_wait.h"

#include "services/tools/asdf_script_prelude.h"
#include "services/tools/asdf_shell_config.h"
#include "services/tools/tool_catalogue.h"
#include "services/tools/tool_inspector.h"
#include "utils/login_shell.h"
#include "utils/shell_quote.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace {
QStringList versionArguments() { return {QStringLiteral("--version")}; }
QStringList pluginListArguments() { return {QStringLiteral("plugin"), QStringLiteral("list")}; }
} // namespace

QCoro::Task<AsdfPluginLookup> AsdfPluginLookupCell::get() {
    if (m_value)
        co_return *m_value;
    if (m_started) {
        QPointer<AsdfPluginLookupCell> self(this);
        while (self && !self->m_value)
            co_await awaitSignal(this, &AsdfPluginLookupCell::ready, std::chrono::minutes(1));
        if (!self)
            co_return AsdfPluginLookup{};
        const AsdfPluginLookup shared = m_value.value_or(AsdfPluginLookup{});
        co_return shared;
    }
    m_started = true;
    AsdfPluginLookup value;
    try {
        value = co_await m_asdf.lookupPlugins();
    } catch (const std::exception&) {
        value = AsdfPluginLookup{};
    }
    m_value = value;
    Q_EMIT ready();
    co_return value;
}

AsdfInspector::AsdfInspector(ExecutableResolver& resolver, const CommandRunner& commands, QString bashPath)
    : m_resolver(resolver), m_commands(commands), m_bashPath(std::move(bashPath)) {}

QCoro::Task<DeveloperToolStatus> AsdfInspector::inspectAsdf() {
    DeveloperToolStatus status = ToolCatalogue::baseStatus(QStringLiteral("asdf"));
    status.infoText = status.installHint;
    if (!co_await m_resolver.commandExists(QStringLiteral("asdf"))) {
        status.versionLabel = ToolInspector::kNotFound;
        co_return status;
    }
    status.installed = true;
    status.executablePath = co_await m_resolver.resolve(QStringLiteral("asdf"));
    const QString versionLine = ToolInspector::versionLabelFrom(
        co_await m_commands.runCommand(QStringLiteral("asdf"), versionArguments()));
    if (asdfDefaultShellPathIsConfigured()) {
        status.versionLabel = versionLine;
        co_return status;
    }
    status.installLabel = QStringLiteral("Konfigurieren");
    status.versionLabel = QStringLiteral("Shell-PATH fehlt");
    status.infoText =
        QStringLiteral("asdf ist installiert, aber der Shims-Pfad fehlt in der Standard-Shell (bash/zsh). "
                       "Die Wendmark trägt die "
                       "PATH-Zeile aus der asdf Getting-Started-Anleitung in die Shell-Konfiguration ein.");
    status.needsAttention = true;
    co_return status;
}

bool AsdfInspector::asdfDefaultShellPathIsConfigured() const {
    // The same shell, by the same rule, whose files the PATH step writes.
    const HostInfo& host = m_resolver.host();
    return defaultShellRcMatches(
        m_resolver.homeDirectory(),
        loginShellPath(host.environment.value(QStringLiteral("SHELL")), host.accountShell),
        &asdfShimsPathIsConfigured);
}

QString AsdfInspector::pluginVersionLabel(qsizetype versionCount) {
    if (versionCount == 0)
        return QStringLiteral("Plugin installiert");
    if (versionCount == 1)
        return QStringLiteral("1 Version installiert");
    return QString::number(versionCount) + QStringLiteral(" Versionen installiert");
}

QCoro::Task<DeveloperToolStatus> AsdfInspector::inspectAsdfPlugin(bool asdfFound, QString description,
                                                                  QSet<QString> installedPlugins,
                                                                  QString displayName, QString pluginName) {
    // The arguments are the values of the plug-in's catalogue row.
    const ToolCatalogueRow row{.name = displayName,
                               .executable = QStringLiteral("asdf-plugin-") + pluginName,
                               .category = DeveloperToolCategory::asdfPlugin,
                               .required = false,
                               .installLabel = displayName + QStringLiteral(" installieren"),
                               .installHint = description,
                               .pluginName = pluginName};
    DeveloperToolStatus status = row.baseStatus();
    status.metadata = {{QStringLiteral("pluginName"), pluginName},
                       {QStringLiteral("manager"), QStringLiteral("asdf")}};
    if (!asdfFound) {
        status.versionLabel = QStringLiteral("asdf fehlt");
        status.installEnabled = false;
        status.infoText = QStringLiteral("Installiere zuerst asdf. Danach kann das ") + displayName +
                          QStringLiteral("-Plugin eingerichtet werden.");
        co_return status;
    }
    status.executablePath = co_await m_resolver.resolve(QStringLiteral("asdf"));
    status.infoText = QStringLiteral("Dieses asdf Plugin wird benötigt, um Tool-Versionen für ") +
                      pluginName + QStringLiteral(" zu installieren und zu verwalten.");
    if (!installedPlugins.contains(pluginName)) {
        status.versionLabel = QStringLiteral("Plugin fehlt");
        co_return status;
    }
    status.installed = true;
    const QStringList versions = co_await loadAsdfPluginVersions(pluginName);
    status.versionLabel = pluginVersionLabel(versions.size());
    co_return status;
}

QCoro::Task<QStringList> AsdfInspector::loadAsdfPluginVersions(QString pluginName) {
    QStringList arguments{QStringLiteral("list"), pluginName};
    const auto output = co_await runAsdfCommand(std::move(arguments));
    QStringList versions;
    if (!output || output->trimmed().isEmpty())
        co_return versions;
    for (QString line : output->split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('*'));
        line = line.trimmed();
        if (!line.isEmpty())
            versions.append(line);
    }
    co_return versions;
}

QString AsdfInspector::parseAsdfPluginLine(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    return trimmed.section(whiteSpace, 0, 0);
}

QSet<QString> AsdfInspector::parseAsdfPluginNames(const std::optional<QString>& output) {
    QSet<QString> names;
    if (!output || output->trimmed().isEmpty())
        return names;
    for (const auto& line : output->split(QLatin1Char('\n'))) {
        const QString name = parseAsdfPluginLine(line);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

QCoro::Task<QSet<QString>> AsdfInspector::loadInstalledAsdfPluginNames() {
    const auto names = parseAsdfPluginNames(co_await runAsdfCommand(pluginListArguments()));
    if (!names.isEmpty())
        co_return names;
    co_return loadInstalledAsdfPluginNamesFromDisk();
}

QString AsdfInspector::asdfDataDirectory() const {
    const QString configured = m_resolver.host().environment.value(QStringLiteral("ASDF_DATA_DIR"));
    return configured.isEmpty() ? m_resolver.homeDirectory() + QStringLiteral("/.asdf") : configured;
}

QSet<QString> AsdfInspector::loadInstalledAsdfPluginNamesFromDisk() const {
    // The plug-ins live where asdf keeps its data, so a configured ASDF_DATA_DIR is honoured
    // here as it is for the commands themselves.
    const QDir plugins(asdfDataDirectory() + QStringLiteral("/plugins"));
    QSet<QString> names;
    if (!plugins.exists())
        return names;
    const auto entries =
        plugins.entryInfoList(QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const auto& entry : entries) {
        if (!entry.isSymLink() && !entry.isDir())
            continue;
        const QString name = entry.filePath().section(QLatin1Char('/'), -1);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

QCoro::Task<AsdfPluginLookup> AsdfInspector::lookupPlugins() {
    AsdfPluginLookup lookup;
    lookup.asdfFound = co_await m_resolver.commandExists(QStringLiteral("asdf"));
    if (lookup.asdfFound)
        lookup.installedPlugins = co_await loadInstalledAsdfPluginNames();
    co_return lookup;
}

QCoro::Task<std::optional<QString>> AsdfInspector::runAsdfCommand(QStringList arguments) {
    const QStringList again = arguments;
    const auto direct = co_await runAsdfCommandDirect(std::move(arguments));
    if (direct)
        co_return direct;
    co_return co_await runAsdfCommandViaLoginShell(again);
}

QProcessEnvironment AsdfInspector::asdfProcessEnvironment(const QString& asdfPath) const {
    QProcessEnvironment environment = m_resolver.host().environment;
    const QString home = m_resolver.homeDirectory();
    const QString data = asdfDataDirectory();
    const auto& paths = m_resolver.paths();
    QStringList entries{data + QStringLiteral("/shims"),
                        data + QStringLiteral("/bin"),
                        QFileInfo(asdfPath).path(),
                        paths.system(QStringLiteral("/opt/homebrew/opt/asdf/libexec/bin")),
                        paths.system(QStringLiteral("/usr/local/opt/asdf/libexec/bin")),
                        paths.system(QStringLiteral("/home/linuxbrew/.linuxbrew/opt/asdf/libexec/bin")),
                        home + QStringLiteral("/.linuxbrew/opt/asdf/libexec/bin")};
    entries << m_resolver.unixBrewBinDirectories() << environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("ASDF_DATA_DIR"), data);
    environment.insert(QStringLiteral("PATH"), entries.join(QLatin1Char(':')));
    return environment;
}

QCoro::Task<std::optional<QString>> AsdfInspector::runAsdfCommandDirect(QStringList arguments) {
    const auto path = co_await m_resolver.resolve(QStringLiteral("asdf"));
    if (!path)
        co_return std::nullopt;
    const QProcessEnvironment environment = asdfProcessEnvironment(*path);
    QMap<QString, QString> prepared;
    for (const auto& name : {QStringLiteral("ASDF_DATA_DIR"), QStringLiteral("PATH")})
        prepared.insert(name, environment.value(name));
    co_return co_await m_commands.runResolved(*path, std::move(arguments), std::move(prepared));
}

QString AsdfInspector::viaShellScript(const QStringList& arguments) {
    // Only the look-up prelude: a check or a listing never installs asdf.
    return asdfLookupScriptPrelude() + QStringLiteral("\ncommand -v asdf >/dev/null 2>&1 || exit 1\nasdf ") +
           shellQuoteAll(arguments) + QLatin1Char('\n');
}

QCoro::Task<std::optional<QString>> AsdfInspector::runAsdfCommandViaLoginShell(QStringList arguments) {
    QStringList bashArguments{QStringLiteral("-c"), viaShellScript(arguments)};
    co_return co_await m_commands.runResolved(m_bashPath, std::move(bashArguments));
}
