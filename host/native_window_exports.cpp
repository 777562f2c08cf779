#include "host_window.h"

#include <QtGlobal>

// Looked up by name in the running process by the App library's desktop window binding.
extern "C" Q_DECL_EXPORT void* native_window_manager_get_current() { return hostCurrentMainWindow(); }

extern "C" Q_DECL_EXPORT void native_window_show(void* handle) { hostShowWindow(handle); }
