#pragma once

#include <QUrl>
#include <functional>

// The addresses the command-line tool and the editor extension are fetched by: their version
// manifests and the homepage the app was built against. Read anew at each use; tests point
// them at a loopback server.
struct PlatformDownloadAddresses {
    std::function<QUrl()> homepage;
    std::function<QUrl()> cvCliManifest;
    std::function<QUrl()> extensionManifest;

    // The build-time addresses for every entry left empty.
    PlatformDownloadAddresses withProductionDefaults() const;
};
