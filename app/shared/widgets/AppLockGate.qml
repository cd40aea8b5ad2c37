import QtQuick
import Casoru.Widgets

// The app lock's gate around every page. The application below stays in
// place while hidden; the lock screen or the privacy cover lies on top.
Item {
    id: root
    objectName: "AppLockGate"
    default property alias content: body.data
    readonly property alias gate: gate

    AppLockGateState {
        id: gate
        window: root.Window.window
    }

    Item {
        id: body
        objectName: "appLockGateBody"
        anchors.fill: parent
        visible: !gate.contentHidden
        enabled: visible
    }

    AppLockPrivacyCover {
        anchors.fill: parent
        visible: gate.coverShown
    }

    Loader {
        objectName: "appLockScreenLoader"
        anchors.fill: parent
        active: gate.locked
        focus: active
        source: "AppLockScreen.qml"
    }
}
