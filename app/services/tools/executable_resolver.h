#pragma once

#include "services/tools/tool_executables.h"
#include "system/host_info.h"
#include "system/process_runner.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Finds a tool's executable by its id on a machine whose graphical apps start with a short
// search path: fixed candidate paths per tool, the Homebrew folders, then `which`. Paths found
// are cached for the life of the process; misses are not, so a tool installed later is found,
// and a fixed candidate that appears later wins over a cached path found after it.
// Every absolute place it looks at goes through SystemPaths.
class ExecutableResolver final : public ToolExecutables {
public:
    ExecutableResolver(const ProcessRunner& runner, SystemPaths paths, HostInfo host,
                       std::chrono::milliseconds whichTimeout = std::chrono::seconds(15));

    // Cached lookup; an entry whose file has gone is dropped and searched again.
    QCoro::Task<std::optional<QString>> resolve(QString id) override;
    QCoro::Task<std::optional<QString>> resolveUncached(QString id) const;
    QCoro::Task<bool> commandExists(QString id) override {
        co_return (co_await resolve(std::move(id))).has_value();
    }

    QStringList knownExecutableCandidates(const QString& id) const;
    QStringList unixBrewBinDirectories() const;
    // HOME, or "." when it is not set.
    QString homeDirectory() const;
    const SystemPaths& paths() const { return m_paths; }
    const HostInfo& host() const { return m_host; }

    static QString normalizeExecutablePath(const QString& text);
    static std::optional<QString> pickPreferredGitExecutable(const QStringList& lines);
    static QString joinAll(const QStringList& parts);

    // For tests: what the cache holds.
    const QHash<QString, QString>& cache() const { return m_cache; }

private:
    // An existing fixed candidate that comes before `cached` in the lookup order, if any.
    std::optional<QString> earlierFixedCandidate(const QString& id, const QString& cached) const;
    QCoro::Task<std::optional<QString>> which(QString id, QString candidate) const;

    const ProcessRunner& m_runner;
    SystemPaths m_paths;
    HostInfo m_host;
    std::chrono::milliseconds m_whichTimeout;
    QHash<QString, QString> m_cache;
};
