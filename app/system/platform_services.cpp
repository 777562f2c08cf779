/*
 * Keeps one process-wide services value, which each registration overwrites whole.
 */
#include "system/platform_services.h"

namespace {
PlatformServices& current() {
    // Built on first call; its pointers stay null until registration.
    static PlatformServices services;
    return services;
}
} // namespace

void registerPlatformServices(const PlatformServices& services) { current() = services; }

const PlatformServices& platformServices() { return current(); }
