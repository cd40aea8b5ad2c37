import QtQuick
import QtQuick.Controls
import Casoru.Ui
// A small round translucent button of the call screens and their sheets.
Rectangle {
    id: button
    property string icon
    property string hint
    property real diameter: 36
    property real strength: 0.8
    signal tapped()

    width: diameter
    height: diameter
    radius: diameter / 2
    color: Qt.rgba(0.106, 0.122, 0.141, button.strength)
    border.color: "#26ffffff"
    border.width: 1
    Accessible.role: Accessible.Button
    Accessible.name: hint

    CasoruIcon {
        anchors.centerIn: parent
        source: button.icon
        size: button.diameter * 0.5
        color: "#ffffff"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.tapped()
    }
    ToolTip.visible: area.containsMouse && button.enabled && button.hint !== ""
    ToolTip.text: button.hint
    ToolTip.delay: 600
}
