#pragma once

#include <functional>

// The host's two window functions, found by name in the running process: the current main
// window as an opaque handle (null when there is none) and showing such a window.
struct NativeWindowFunctions {
    std::function<void*()> currentMainWindow;
    std::function<void(void*)> showWindow;

    // Looks up "native_window_manager_get_current" and "native_window_show"; a missing symbol
    // leaves its function empty.
    static NativeWindowFunctions lookUpInProcess();
};
