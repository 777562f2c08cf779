#pragma once

#include <QColor>
#include <QPalette>

// The window colour shown until the first frame, by system appearance (read from the palette
// the way the theme reads it).
QColor launchBackgroundColor(const QPalette& palette);
