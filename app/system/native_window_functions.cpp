/*
 * Binds two host functions at run time through dlsym, so linking needs neither symbol.
 */
#include "system/native_window_functions.h"

#include <dlfcn.h>

NativeWindowFunctions NativeWindowFunctions::lookUpInProcess() {
    using GetCurrent = void* (*)();
    using Show = void (*)(void*);
    NativeWindowFunctions functions;
    // RTLD_DEFAULT searches the global scope of objects already loaded, so no library is opened
    // here.
    if (auto* getCurrent = reinterpret_cast<GetCurrent>(::dlsym(RTLD_DEFAULT, "native_window_manager_get_current")))
        functions.currentMainWindow = getCurrent;
    if (auto* show = reinterpret_cast<Show>(::dlsym(RTLD_DEFAULT, "native_window_show")))
        functions.showWindow = show;
    return functions;
}
