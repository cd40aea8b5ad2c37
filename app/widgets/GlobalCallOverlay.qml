import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The app-wide call overlay above every page: while a one-to-one call
// rings, the incoming-call card in the lower right corner. Without a call
// it shows nothing over the page.
Item {
    id: root
    default property alias content: body.data
    // Runs between 0 and 1 while a call rings; the card's ring breathes with it.
    property real pulse: 0

    Item {
        id: body
        anchors.fill: parent
    }

    DesktopIncomingCallCardState { id: ringing }

    SequentialAnimation {
        running: ringing.shown && !CasoruTheme.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { target: root; property: "pulse"; from: 0; to: 1; duration: 900; easing.type: Easing.InOutSine }
        NumberAnimation { target: root; property: "pulse"; from: 1; to: 0; duration: 900; easing.type: Easing.InOutSine }
        onRunningChanged: if (!running) root.pulse = 0
    }

    DesktopIncomingCallCard {
        visible: ringing.shown
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        callerName: ringing.callerName
        pictureUrl: ringing.pictureUrl
        video: ringing.video
        pulse: root.pulse
        onAccepted: ringing.accept()
        onDeclined: ringing.decline()
    }
}
