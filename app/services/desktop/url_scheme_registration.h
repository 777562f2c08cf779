#pragma once

#include "system/host_info.h"
#include "system/system_paths.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

class ProcessRunner;

// Makes the desktop hand "wendmark:" and "corvana:" links to this program. On Linux that is
// a desktop entry with the x-scheme-handler types under $XDG_DATA_HOME/applications, made the
// default handler through xdg-mime when it is there. On macOS the application bundle
// declares the schemes, so there is nothing to do.
class UrlSchemeRegistration {
public:
    struct Limits {
        std::chrono::milliseconds xdgMime{15000};
    };
    static constexpr const char* desktopFileName = "wendmark-zevurar.desktop";

    UrlSchemeRegistration(const ProcessRunner* runner, HostInfo host, SystemPaths paths, Limits limits);
    UrlSchemeRegistration(const ProcessRunner* runner, HostInfo host, SystemPaths paths)
        : UrlSchemeRegistration(runner, std::move(host), std::move(paths), Limits{}) {}

    QString desktopEntryPath() const;
    // The entry's text for this executable; empty when the path cannot be written into one.
    static QString desktopEntry(const QString& executablePath);

    // Writes the entry (atomically, only when it changed) and, after a change, asks xdg-mime
    // to make it the default. True when the entry is in place.
    QCoro::Task<bool> install(QString executablePath);

private:
    const ProcessRunner* m_runner;
    HostInfo m_host;
    SystemPaths m_paths;
    Limits m_limits;
};
