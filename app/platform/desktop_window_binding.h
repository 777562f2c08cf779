#pragma once

#include <functional>

// Reaches the host's two exported window functions by name in the running process:
// native_window_manager_get_current() -> handle (null when there is no main window) and
// native_window_show(handle). Each is looked up the first time it is needed.
class DesktopWindowBinding {
public:
    using Lookup = std::function<void*(const char* symbol)>;

    // Production looks the names up with dlsym(RTLD_DEFAULT, ...).
    explicit DesktopWindowBinding(Lookup lookup = processSymbolLookup());

    static Lookup processSymbolLookup();

    // The host's current main window, or null (also when the host exports no such function).
    void* currentWindow();
    // Shows and raises the current main window; false when there is none.
    bool showMainWindow();

private:
    using GetCurrent = void* (*)();
    using Show = void (*)(void*);

    Lookup m_lookup;
    bool m_resolved = false;
    GetCurrent m_getCurrent = nullptr;
    Show m_show = nullptr;

    void resolve();
};
