/*
 * Builds the start-up context from the running process and supplies the defaults for an HTTP
 * client and a preferences file.
 */
#include "startup_context.h"

#include "system/http_client.h"

#include <QCoreApplication>

std::unique_ptr<HttpClient> StartupContext::makeHttpClient() const {
    if (httpClientFactory)
        return httpClientFactory();
    return std::make_unique<HttpClient>();
}

QString StartupContext::fallbackPreferencesFile() const {
    return paths.inHome(QStringLiteral(".config/wendmark-zevurar/preferences.ini"));
}

StartupContext StartupContext::fromProcess(const QStringList& arguments) {
    StartupContext context;
    context.arguments = arguments;
    context.host = HostInfo::current();
    // Needs the host set just above, since the paths are derived from its environment.
    context.paths = SystemPaths::fromEnvironment(context.host.environment);
    context.platform = platformServices();
    context.exitProcess = [](int code) { QCoreApplication::exit(code); };
    return context;
}
