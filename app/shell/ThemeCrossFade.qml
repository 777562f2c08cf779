import QtQuick
import Zevurar

// Cross-fades a change of appearance over 200 ms: when the system switches, a picture of
// `source` in the old look is laid over it, the new look is applied underneath after that
// frame, and the picture fades out.
Item {
    id: fade

    required property Item source

    Component.onCompleted: Theme.setCrossFadeHost(true)
    Component.onDestruction: Theme.setCrossFadeHost(false)

    ShaderEffectSource {
        id: picture
        objectName: "theme_cross_fade"
        anchors.fill: parent
        sourceItem: fade.source
        live: false
        visible: false
    }

    Connections {
        target: Theme
        function onChangeRequested() {
            fadeOut.stop()
            picture.opacity = 1
            picture.visible = true
            picture.scheduleUpdate()
            frameWatch.enabled = true
        }
    }
    // The picture is drawn in the next frame; the new look goes under it right after.
    Connections {
        id: frameWatch
        target: fade.Window.window
        enabled: false
        function onFrameSwapped() {
            frameWatch.enabled = false
            Theme.applyPending()
            fadeOut.restart()
        }
    }
    NumberAnimation {
        id: fadeOut
        target: picture
        property: "opacity"
        from: 1
        to: 0
        duration: Theme.themeAnimationMs
        onFinished: picture.visible = false
    }
}
