import QtQuick
import Zevurar

// "/home": what the main window shows while it gets ready.
LocalClientLaunchBody {
    objectName: "home_screen"
}
