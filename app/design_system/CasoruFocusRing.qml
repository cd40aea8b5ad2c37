import QtQuick
import Casoru.Ui
// The keyboard's way into a control: put one inside a control, filling it.
// Tab stops on it while `enabled`; Space, Enter and Return run `activated`,
// as a click would; while it holds the keyboard a ring in the primary
// colour shows around the control. A pointer click does not take the
// keyboard, so the ring shows for keyboard users only.
Item {
    id: ring
    // Corner radius of the control the ring follows.
    property real radius: 8
    // Screens with a fixed look of their own (the call screen's dark one)
    // ring their controls in a colour that shows on it.
    property color ringColor: Ko.primary
    signal activated()

    anchors.fill: parent
    activeFocusOnTab: enabled && visible
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                ring.activated()
            event.accepted = true
        }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: ring.radius + 3
        color: "transparent"
        border.width: 2
        border.color: ring.ringColor
        visible: ring.activeFocus
    }
}
