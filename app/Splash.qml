import QtQuick
import Casoru.Ui
import Casoru.App
// The first route: a loading state while the splash decides between the
// dashboard and the sign-in screen.
Rectangle {
    id: root
    property var route
    objectName: "Splash"
    color: Ko.bg

    SplashState {
        id: splashState
        route: root.route
    }
    Component.onCompleted: splashState.start()

    Column {
        anchors.centerIn: parent
        spacing: 14
        CasoruSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 32
        }
        Text {
            objectName: "splashCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Starting CaSORU…"
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pointSize: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
