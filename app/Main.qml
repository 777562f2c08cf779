import QtQuick
import Zevurar

// The root view: the route wrapper (background in the palette of the theme shown, the current
// route's screen, fading in), the dialogs flows present, the message bar, and the toast layer
// above them all. It holds no state of its own: the router, the presenter and the palette do.
Item {
    id: root

    readonly property bool dark: Theme.dark

    objectName: "root"
    // Tooltips of the controls module take these colours: inverted against the theme, like
    // the app's own tooltip.
    palette.toolTipBase: AppColors.textPrimary
    palette.toolTipText: AppColors.background

    // The route wrapper records the brightness of the theme it shows, so AppColors.current
    // follows the theme actually on screen.
    onDarkChanged: AppColors.syncBrightness(root.dark)
    Component.onCompleted: AppColors.syncBrightness(root.dark)

    Binding {
        target: root.Window.window
        property: "title"
        value: L10n.local_app_window_title
        when: root.Window.window !== null
    }

    Item {
        id: content
        anchors.fill: parent

        Rectangle {
            objectName: "route_wrapper"
            anchors.fill: parent
            color: AppColors.background

            Loader {
                id: page
                objectName: "route_view"
                anchors.fill: parent
                source: Router.currentView
                onLoaded: pageFade.restart()

                NumberAnimation {
                    id: pageFade
                    target: page.item
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }
        ZDialogLayer {
            anchors.fill: parent
        }
        // The message bar needs the controls module, which the start route does not: it is
        // built in the background once the first frame is out, or at once when a message
        // comes before that.
        Loader {
            id: messageBar

            property bool frameShown: false

            anchors.fill: parent
            active: frameShown || MessageBarHost.showing
            asynchronous: !MessageBarHost.showing
            // A file, not an inline component: the type is compiled only when it is loaded.
            source: active ? Qt.resolvedUrl("shell/ZMessageBar.qml") : ""

            Connections {
                target: root.Window.window
                enabled: !messageBar.frameShown
                function onFrameSwapped() {
                    messageBar.frameShown = true
                }
            }
        }
        PlatformToastLayer {
            anchors.fill: parent
            dark: root.dark
            closeText: L10n.platform_action_close
        }
    }

    ThemeCrossFade {
        anchors.fill: parent
        source: content
    }

    // Window-wide conventions: Enter presses the focused button like Space, what is not
    // shown stays off the accessibility tree, the focus scrolls what it lands on into view, and
    // it never rests on nothing while a control that had it is gone.
    EnterKeyPress {}
    AccessibleVisibilityGuard {}
    FocusScrollIntoView {}
    FocusKeeper {}
}
