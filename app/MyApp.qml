import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The root screen: the navigator inside the wrapper every page is shown in,
// from the outside in: app lock, floating call window, call overlay,
// remote-control overlay, the camera-in-use strip, then the page with the assistant's glow over it.
// The window's notices lie above all of it, the lock screen included.
Item {
    id: app
    objectName: "MyApp"

    // Wherever no page draws yet (the first frames, a page still loading)
    // the window shows the pages' own background, never black.
    Binding {
        target: app.Window.window
        property: "color"
        value: Ko.bg
        when: app.Window.window !== null
    }

    AppLockGate {
        anchors.fill: parent
        FloatingCallPiP {
            anchors.fill: parent
            GlobalCallOverlay {
                anchors.fill: parent
                RemoteControlOverlay {
                    anchors.fill: parent
                    CameraInUseIndicator { anchors.fill: parent
                    Item {
                        anchors.fill: parent
                        NavigatorView {
                            objectName: "navigatorView"
                            anchors.fill: parent
                            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                            navigator: Navigator // qmllint disable unqualified
                        }
                        VekAiGlowOverlay {
                            anchors.fill: parent
                        }
                        // Asks before a link starts a call or runs a shortcut.
                        LinkConfirmDialog {}
                        // The AI host's notices and install questions.
                        HostDialog {}
                    }
                    }
                }
            }
        }
    }
    NoticeHost {
        anchors.fill: parent
    }
    // Ctrl+Q quits from anywhere, as closing the window does.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: if (app.Window.window) app.Window.window.close()
    }
}
