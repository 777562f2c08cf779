import QtQuick
import Zevurar

// "/settings": the launch body until the settings screen is built.
LocalClientLaunchBody {
    objectName: "settings_screen"
}
