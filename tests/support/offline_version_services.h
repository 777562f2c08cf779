#pragma once

#include "core/service_locator.h"
#include "services/updates/app_update_service.h"
#include "services/updates/app_version_check_service.h"
#include "support/temp_home.h"
#include "system/http_client.h"
#include "system/process_runner.h"

#include <chrono>
#include <memory>

// The version check and the update service that the start-up screen's sequence asks, aimed at
// a closed loopback port, so that a test running the whole start-up reaches no real host.
inline void registerOfflineVersionServices(ServiceLocator& locator, const TempHome& home) {
    HostInfo host;
    locator.registerSingleton(std::make_unique<AppVersionCheckService>(
        std::make_shared<HttpClient>(), host, AppVersionCheckService::Limits{std::chrono::seconds(2)},
        [] { return QUrl(QStringLiteral("http://127.0.0.1:9/local-client-version.json")); },
        [] {
            return AppVersionCheckService::InstalledVersion{"1.0.0", "1", "1.0.0-1"};
        }));
    locator.registerSingleton(std::make_unique<AppUpdateService>(
        std::make_shared<HttpClient>(), [](int) {}, home.paths(), host, ProcessRunner(host.environment),
        AppUpdateService::Limits{}));
}
