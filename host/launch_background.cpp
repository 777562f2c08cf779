#include "launch_background.h"

bool isDarkAppearance(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor launchBackgroundColor(const QPalette& palette) {
    return isDarkAppearance(palette) ? QColor(5, 5, 8) : QColor(245, 247, 251);
}
