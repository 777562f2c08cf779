#include "launch_background.h"

#include "theme/theme.h"

QColor launchBackgroundColor(const QPalette& palette) {
    return Theme::isDarkPalette(palette) ? QColor(5, 5, 8) : QColor(245, 247, 251);
}
