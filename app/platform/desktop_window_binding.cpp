/*
 * Finds two window functions of the running process by name on first use and calls them through
 * the kept pointers.
 */
#include "platform/desktop_window_binding.h"

#include <dlfcn.h>

DesktopWindowBinding::DesktopWindowBinding(Lookup lookup) : m_lookup(std::move(lookup)) {}

DesktopWindowBinding::Lookup DesktopWindowBinding::processSymbolLookup() {
    return [](const char* symbol) -> void* { return ::dlsym(RTLD_DEFAULT, symbol); };
}

void DesktopWindowBinding::resolve() {
    if (m_resolved || !m_lookup)
        return;
    // Set before the lookups, so a name that was not found stays null and is not searched for
    // again.
    m_resolved = true;
    m_getCurrent = reinterpret_cast<GetCurrent>(m_lookup("native_window_manager_get_current"));
    m_show = reinterpret_cast<Show>(m_lookup("native_window_show"));
}

void* DesktopWindowBinding::currentWindow() {
    resolve();
    return m_getCurrent ? m_getCurrent() : nullptr;
}

bool DesktopWindowBinding::showMainWindow() {
    // This call comes first because it also resolves m_show, which is tested next.
    void* window = currentWindow();
    if (!window || !m_show)
        return false;
    m_show(window);
    return true;
}
