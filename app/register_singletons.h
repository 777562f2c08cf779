#pragma once

#include "core/service_locator.h"
#include "startup_context.h"

#include <QCoroTask>
#include <functional>
#include <memory>

// Fills the locator in its fixed order. Every registration happens only when its type is not
// yet registered; most eager services are made (and initialised) before that test, so a
// second run builds an instance and drops it. Errors propagate: start-up ends with them.
QCoro::Task<> registerSingletons(std::shared_ptr<const StartupContext> context, ServiceLocator& locator);

// The guard of every row: registers only when the type is absent; returns whether it did.
template <typename T> bool registerSingletonIfAbsent(ServiceLocator& locator, std::unique_ptr<T> instance) {
    if (locator.isRegistered<T>())
        return false;
    locator.registerSingleton<T>(std::move(instance));
    return true;
}

template <typename T>
bool registerLazySingletonIfAbsent(ServiceLocator& locator, std::function<std::unique_ptr<T>()> factory) {
    if (locator.isRegistered<T>())
        return false;
    locator.registerLazySingleton<T>(std::move(factory));
    return true;
}

template <typename T> bool registerLazyPartIfAbsent(ServiceLocator& locator, std::function<T&()> part) {
    if (locator.isRegistered<T>())
        return false;
    locator.registerLazyPart<T>(std::move(part));
    return true;
}
