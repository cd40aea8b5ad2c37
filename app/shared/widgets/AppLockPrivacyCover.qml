import QtQuick
import Casoru.Ui
// A plain surface over the application while it is away or checking: no
// text, no controls.
Rectangle {
    objectName: "appLockPrivacyCover"
    color: Ko.bg
    // Takes every click and key so nothing reaches the hidden page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }
    CasoruIcon {
        anchors.centerIn: parent
        size: 48
        source: "assets/icons/ui/lock_outline.svg"
        color: Ko.primary
        opacity: 0.6
    }
}
