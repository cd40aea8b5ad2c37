import QtQuick
import QtQuick.Controls
import Casoru.Ui
// One round button of a call screen's control bar. With a fill colour it
// is drawn in that colour with a light icon; highlighted, it is light with a
// dark icon; otherwise a translucent light disc with a light icon.
Rectangle {
    id: button
    property string icon
    property bool highlighted: false
    property color fillColor: "transparent"
    property string hint
    property real diameter: 56
    // False while the bar is hidden: a click still acts, but no hint shows
    // under a pointer that rests on the button.
    property bool revealed: true
    // When Tab would leave the screen, a function (item, forward) that moves
    // the keyboard itself and answers true.
    property var focusWrap: null
    readonly property bool filled: fillColor.a > 0
    signal tapped()

    width: diameter
    height: diameter
    radius: diameter / 2
    color: filled ? fillColor : (highlighted ? "#f2ffffff" : "#33ffffff")
    Accessible.role: Accessible.Button
    Accessible.name: hint

    CasoruIcon {
        objectName: "callControlIcon"
        anchors.centerIn: parent
        source: button.icon
        size: button.diameter * 0.44
        color: !button.filled && button.highlighted ? "#111418" : "#ffffff"
    }
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "#ffffff"
        opacity: area.pressed ? 0.18 : (area.containsMouse ? 0.08 : 0)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.tapped()
    }
    CasoruFocusRing {
        id: keys
        radius: button.radius
        onActivated: button.tapped()
        ringColor: "#ffffff"
        Keys.onTabPressed: function (event) {
            event.accepted = button.focusWrap !== null && button.focusWrap(keys, true);
        }
        Keys.onBacktabPressed: function (event) {
            event.accepted = button.focusWrap !== null && button.focusWrap(keys, false);
        }
    }
    ToolTip.visible: (area.containsMouse || keys.activeFocus) && button.enabled && button.revealed
                     && button.hint !== ""
    ToolTip.text: button.hint
    ToolTip.delay: 600
}
