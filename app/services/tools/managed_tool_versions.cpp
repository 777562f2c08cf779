#include "services/tools/managed_tool_versions.h"

#include "services/tools/asdf_inspector.h"
#include "services/tools/command_runner.h"

#include <QRegularExpression>

QStringList parseFvmInstalledVersions(const QString& output) {
    QStringList versions;
    for (QString line : output.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.contains(QLatin1String("cache"), Qt::CaseInsensitive))
            continue;
        line.remove(QStringLiteral("●"));
        line = line.trimmed();
        if (!line.isEmpty() && line.front().isDigit())
            versions.append(line);
    }
    return versions;
}

QStringList parseHvmInstalledVersions(const QString& output) {
    static const QRegularExpression version(QStringLiteral("^v\\d"));
    const QStringList lines = output.split(QLatin1Char('\n'));
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QLatin1String("Cached versions of the Hugo executable"))) {
            start = i + 1;
            break;
        }
    }
    QStringList versions;
    if (start < 0)
        return versions;
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) {
            if (versions.isEmpty())
                continue;
            break;
        }
        if (line.startsWith(QLatin1String("Cache ")))
            break;
        if (version.match(line).hasMatch())
            versions.append(line);
    }
    return versions;
}

QStringList parsePvmInstalledVersions(const QString& output) {
    static const QRegularExpression version(QStringLiteral("\\d+\\.\\d+(?:\\.\\d+)?"));
    QStringList versions;
    for (const auto& line : output.split(QLatin1Char('\n'))) {
        const auto match = version.match(line.trimmed());
        if (match.hasMatch())
            versions.append(match.captured(0));
    }
    return versions;
}

QStringList parseNvmInstalledVersions(const QString& output) {
    static const QRegularExpression leadingVersion(QStringLiteral("^\\(?v?\\d+\\.\\d+"));
    QStringList versions;
    for (QString line : output.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('*'));
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QString firstWord = line.section(QLatin1Char(' '), 0, 0);
        if (!leadingVersion.match(firstWord).hasMatch())
            continue;
        if (const auto normalized = normalizeNvmVersion(line))
            versions.append(*normalized);
    }
    return versions;
}

std::optional<QString> normalizeNvmVersion(const QString& text) {
    static const QRegularExpression version(QStringLiteral("v?\\d+\\.\\d+(?:\\.\\d+)?"));
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.isEmpty())
        return std::nullopt;
    const QString lower = line.toLower();
    if (lower.contains(QLatin1String("no current version")) || lower == QLatin1String("unknown"))
        return std::nullopt;
    const auto match = version.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0).remove(QLatin1Char('v'));
}

ManagedToolVersions::ManagedToolVersions(const CommandRunner& commands, AsdfInspector& asdf)
    : m_commands(commands), m_asdf(asdf) {}

QCoro::Task<QStringList> ManagedToolVersions::installedVersions(QString command, QString argument,
                                                                QStringList (*parse)(const QString&)) {
    QStringList arguments{std::move(argument)};
    const auto output = co_await m_commands.runCommand(std::move(command), std::move(arguments));
    co_return parse(output.value_or(QString()).trimmed());
}

QCoro::Task<QStringList> ManagedToolVersions::loadFvmInstalledVersions() {
    return installedVersions(QStringLiteral("fvm"), QStringLiteral("list"), &parseFvmInstalledVersions);
}

QCoro::Task<QStringList> ManagedToolVersions::loadHvmInstalledVersions() {
    return installedVersions(QStringLiteral("hvm"), QStringLiteral("status"), &parseHvmInstalledVersions);
}

QCoro::Task<QStringList> ManagedToolVersions::loadPvmInstalledVersions() {
    return installedVersions(QStringLiteral("pvm"), QStringLiteral("list"), &parsePvmInstalledVersions);
}

QCoro::Task<QStringList> ManagedToolVersions::loadNvmInstalledVersions() {
    return installedVersions(QStringLiteral("nvm"), QStringLiteral("list"), &parseNvmInstalledVersions);
}

QCoro::Task<QStringList> ManagedToolVersions::loadManagedToolVersions(DeveloperToolStatus status) {
    try {
        const QString manager = status.metadata.value(QStringLiteral("manager"), QStringLiteral("asdf"));
        if (manager == QLatin1String("fvm"))
            co_return co_await loadFvmInstalledVersions();
        if (manager == QLatin1String("hvm"))
            co_return co_await loadHvmInstalledVersions();
        if (manager == QLatin1String("pvm"))
            co_return co_await loadPvmInstalledVersions();
        if (manager == QLatin1String("nvm"))
            co_return co_await loadNvmInstalledVersions();
        const QString plugin = status.metadata.value(QStringLiteral("pluginName"));
        if (!plugin.isEmpty())
            co_return co_await m_asdf.loadAsdfPluginVersions(plugin);
    } catch (const std::exception&) {
        // Never fails: an empty list is the whole answer.
    }
    co_return QStringList{};
}
