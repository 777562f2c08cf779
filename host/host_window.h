#pragma once

#include <QRect>
#include <QSize>

class QWindow;

// The application's main window as the exported window functions see it.
void setHostMainWindow(QWindow* window);
// The current main window as an opaque handle; null when there is none.
void* hostCurrentMainWindow();
// Shows and raises the window behind `handle`. A handle that is not the current main window
// is ignored: the pointer comes from outside and is never dereferenced unchecked.
void hostShowWindow(void* handle);

// The size the main window opens with: the preferred size, made smaller where the screen's
// free area is, but never below the minimum size.
QSize initialWindowSize(QSize preferred, QSize minimum, QRect available);
