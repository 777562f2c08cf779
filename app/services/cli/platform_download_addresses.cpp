#include "services/cli/platform_download_addresses.h"

#include "utils/web_addresses.h"

PlatformDownloadAddresses PlatformDownloadAddresses::withProductionDefaults() const {
    PlatformDownloadAddresses addresses = *this;
    if (!addresses.homepage)
        addresses.homepage = [] { return QUrl(kPlatformHomepageBaseUrl()); };
    if (!addresses.cvCliManifest)
        addresses.cvCliManifest = [] { return platformCvCliVersionManifestUri(); };
    if (!addresses.extensionManifest)
        addresses.extensionManifest = [] { return platformVscodePluginVersionManifestUri(); };
    return addresses;
}
