#include "core/service_locator.h"

#include <algorithm>

ServiceLocator& di() {
    static ServiceLocator locator;
    return locator;
}

void ServiceLocator::add(std::type_index type, Entry entry) {
    if (m_entries.count(type))
        throw std::logic_error(std::string("Service registered twice: ") + type.name());
    m_entries.emplace(type, std::move(entry));
    m_order.push_back(type);
}

void* ServiceLocator::resolve(std::type_index type, const char* name) {
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw ServiceNotRegistered(std::string("Service not registered: ") + name);
    Entry& entry = it->second;
    if (!entry.instance && entry.factory) {
        entry.instance = entry.factory();
        entry.factory = nullptr;
    }
    return entry.instance.get();
}

void ServiceLocator::reset() {
    // Newest first, so a service never outlives what it was built from.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        auto found = m_entries.find(*it);
        if (found != m_entries.end())
            found->second.instance.reset();
    }
    m_entries.clear();
    m_order.clear();
}
