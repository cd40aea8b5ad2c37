import QtQuick
import QtQuick.Controls
import Casoru

// The first route: a loading state while the splash decides between the
// dashboard and the sign-in screen.
Rectangle {
    id: root
    property var route
    objectName: "Splash"
    color: "#0f1419"

    SplashState {
        id: splashState
    }
    Component.onCompleted: splashState.start()

    Column {
        anchors.centerIn: parent
        spacing: 14
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32; height: 32
            running: true
        }
        Text {
            objectName: "splashCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Starting CaSORU…"
            textFormat: Text.PlainText
            color: "#9aa4ae"
            font.pointSize: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
