#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

class ServiceNotRegistered : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// One process-wide registry of the singleton services, by type: an instance, or a lazy
// factory that runs once at the first lookup. Registration happens in one place
// (registerSingletons); everything else only looks up.
class ServiceLocator {
public:
    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator&) = delete;
    ServiceLocator& operator=(const ServiceLocator&) = delete;
    ~ServiceLocator() { reset(); }

    template <typename T> bool isRegistered() const {
        return m_entries.count(std::type_index(typeid(T))) > 0;
    }

    template <typename T> void registerSingleton(std::unique_ptr<T> instance) {
        Entry entry;
        entry.instance = std::shared_ptr<void>(std::move(instance));
        add(std::type_index(typeid(T)), std::move(entry));
    }

    template <typename T> void registerLazySingleton(std::function<std::unique_ptr<T>()> factory) {
        Entry entry;
        entry.factory = [factory = std::move(factory)]() { return std::shared_ptr<void>(factory()); };
        add(std::type_index(typeid(T)), std::move(entry));
    }

    // A part that a registered service owns (the session's backend client), found under its own
    // type: `part` runs at the first lookup and the locator never deletes what it answers.
    // Registered after its owner, so the reset, newest first, lets go of it before the owner goes.
    template <typename T> void registerLazyPart(std::function<T&()> part) {
        Entry entry;
        entry.factory = [part = std::move(part)]() { return std::shared_ptr<void>(&part(), [](void*) {}); };
        add(std::type_index(typeid(T)), std::move(entry));
    }

    // Throws ServiceNotRegistered for an unknown type.
    template <typename T> T& get() {
        return *static_cast<T*>(resolve(std::type_index(typeid(T)), typeid(T).name()));
    }

    // Names of the registered types, in registration order (start-up tests read it).
    const std::vector<std::type_index>& registrationOrder() const { return m_order; }

    // Drops every service, newest first. For tests and the end of the process.
    void reset();

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    void add(std::type_index type, Entry entry);
    void* resolve(std::type_index type, const char* name);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
};

// The process-wide locator.
ServiceLocator& di();
