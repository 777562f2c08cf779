#pragma once

#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class ProcessRunner;

// Whether a folder lies in the user's iCloud Drive (a workspace there would fight the sync).
// MacOsICloudPath answers for the machine; tests answer with a fake.
class ICloudSyncTest {
public:
    virtual ~ICloudSyncTest() = default;
    virtual QCoro::Task<bool> isICloudSyncedPath(QString path) const = 0;

protected:
    ICloudSyncTest() = default;
    ICloudSyncTest(const ICloudSyncTest&) = default;
    ICloudSyncTest& operator=(const ICloudSyncTest&) = default;
};

// Never throws: anything that cannot be resolved counts as not synced.
class MacOsICloudPath final : public ICloudSyncTest {
public:
    struct Limits {
        std::chrono::milliseconds resolve{15000};
    };
    static constexpr const char* marker = "Mobile Documents/com~apple~CloudDocs";

    MacOsICloudPath(const ProcessRunner* runner, HostInfo host, SystemPaths paths, Limits limits);
    MacOsICloudPath(const ProcessRunner* runner, HostInfo host, SystemPaths paths)
        : MacOsICloudPath(runner, std::move(host), std::move(paths), Limits{}) {}

    QCoro::Task<bool> isICloudSyncedPath(QString path) const override;
    // Absolute, tilde expanded, symbolic links resolved; none for an empty path.
    QCoro::Task<std::optional<QString>> resolveCanonicalPath(QString path) const;

    // The canonical path computed in process: an existing folder resolved, else its existing
    // parent resolved with the last piece appended, else the absolute path.
    static QString resolveCanonicalPathFallback(const QString& path);
    // In process, as the interpreter does it: tilde expanded, the deepest existing ancestor
    // resolved and the rest appended.
    QString resolveInProcess(const QString& path) const;

private:
    const ProcessRunner* m_runner;
    HostInfo m_host;
    SystemPaths m_paths;
    Limits m_limits;
};
