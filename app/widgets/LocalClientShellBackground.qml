import QtQuick
import Zevurar

// Fills its area with the palette's background; its children lie on it.
Rectangle {
    color: AppColors.background
}
