#pragma once

#include "system/host_info.h"
#include "system/platform_services.h"
#include "system/system_paths.h"

#include <QStringList>
#include <functional>
#include <memory>

class CredentialStore;
class HttpClient;

// Everything start-up hands to the services it creates: the launch arguments, the host's
// platform services and the machine's outside facts. Production fills it from the process;
// tests fill it with fakes (a temporary HOME, a scripted HTTP client...).
struct StartupContext {
    QStringList arguments;
    SystemPaths paths{QString()};
    HostInfo host;
    PlatformServices platform;
    // The HTTP client injected for this run, when there is one; otherwise each caller gets a
    // new default client from makeHttpClient().
    std::function<std::unique_ptr<HttpClient>()> httpClientFactory;
    // The credential store of this run; when unset, start-up uses the operating system's store
    // under the application's one service name.
    std::shared_ptr<CredentialStore> credentials;
    // Ends the process with the given code (self-update hands over to its installer).
    std::function<void(int)> exitProcess;

    std::unique_ptr<HttpClient> makeHttpClient() const;

    // The preferences file below HOME that start-up uses when the host brings no store.
    QString fallbackPreferencesFile() const;

    // The running process: its arguments (without the program), environment, HOME and the
    // platform services the host registered.
    static StartupContext fromProcess(const QStringList& arguments);
};
