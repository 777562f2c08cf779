#pragma once

#include <QColor>
#include <QPalette>

// The window colour shown until the first frame, by system appearance. Qt 6.4 has no colour
// scheme query, so a dark appearance is read from the palette's window colour.
bool isDarkAppearance(const QPalette& palette);
QColor launchBackgroundColor(const QPalette& palette);
