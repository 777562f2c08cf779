#pragma once

class QWindow;

// The application's main window as the exported window functions see it.
void setHostMainWindow(QWindow* window);
// The current main window as an opaque handle; null when there is none.
void* hostCurrentMainWindow();
// Shows and raises the window behind `handle`. A handle that is not the current main window
// is ignored: the pointer comes from outside and is never dereferenced unchecked.
void hostShowWindow(void* handle);
