import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The app-wide call overlay above every page. It starts the call engine and
// the direct-message hub once someone is signed in, turns direct messages
// into notices, and while a call rings shows the incoming-call card in the
// lower right corner, whatever page is open. Without a call it adds nothing
// over the page.
Item {
    id: root
    objectName: "globalCallOverlay"
    default property alias content: body.data
    // Runs between 0 and 1 while a call rings; the card's ring breathes with it.
    property real pulse: 0
    readonly property GlobalCallOverlayState overlayState: overlay

    Item {
        id: body
        anchors.fill: parent
    }

    GlobalCallOverlayState {
        id: overlay
        window: root.Window.window
    }

    SequentialAnimation {
        running: overlay.cardShown && !CasoruTheme.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "pulse"; from: 0; to: 1; duration: 1100; easing.type: Easing.InOutSine }
        NumberAnimation { target: root; property: "pulse"; from: 1; to: 0; duration: 1100; easing.type: Easing.InOutSine }
        onRunningChanged: if (!running) root.pulse = 0
    }

    DesktopIncomingCallCard {
        visible: overlay.cardShown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        callerName: overlay.callerLabel
        pictureUrl: overlay.avatarUrl
        video: overlay.video
        pulse: root.pulse
        onAccepted: overlay.accept()
        onDeclined: overlay.decline()
    }
}
