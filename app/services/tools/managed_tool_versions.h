#pragma once

#include "models/developer_tool_status.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

class AsdfInspector;
class CommandRunner;

// The versions a version manager reports as installed; pure readers of its listing.
QStringList parseFvmInstalledVersions(const QString& output);
QStringList parseHvmInstalledVersions(const QString& output);
QStringList parsePvmInstalledVersions(const QString& output);
QStringList parseNvmInstalledVersions(const QString& output);
// "v20.11.1 (Currently using...)" gives "20.11.1"; none for no version, "unknown" or
// "no current version".
std::optional<QString> normalizeNvmVersion(const QString& text);

// The installed versions of a managed tool, for the dev setup tab's version list. The manager
// comes from the status metadata ("manager", asdf when absent); nothing here fails, every
// failure gives an empty list.
class ManagedToolVersions {
public:
    ManagedToolVersions(const CommandRunner& commands, AsdfInspector& asdf);

    QCoro::Task<QStringList> loadManagedToolVersions(DeveloperToolStatus status);

    QCoro::Task<QStringList> loadFvmInstalledVersions();
    QCoro::Task<QStringList> loadHvmInstalledVersions();
    QCoro::Task<QStringList> loadPvmInstalledVersions();
    QCoro::Task<QStringList> loadNvmInstalledVersions();

private:
    // One listing command, read by its manager's parser; a failed command reads as no output.
    QCoro::Task<QStringList> installedVersions(QString command, QString argument,
                                               QStringList (*parse)(const QString&));

    const CommandRunner& m_commands;
    AsdfInspector& m_asdf;
};
