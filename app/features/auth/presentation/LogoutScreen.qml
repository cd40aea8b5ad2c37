import QtQuick
import Casoru.Ui
import Casoru.Features
// Signs the current account out; a spinner for as long as that takes.
Rectangle {
    id: root
    property var route
    objectName: "LogoutScreen"
    color: Ko.bg

    LogoutScreenState { id: logout }
    Component.onCompleted: logout.start()

    CasoruSpinner {
        anchors.centerIn: parent
        size: 28
    }
}
