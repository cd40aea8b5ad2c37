import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
// "Return to call": shown while a call needs the user, pulsing between two
// greens; brings the minimised call screen back.
Item {
    id: root
    objectName: "callStatusAction"
    visible: state.shown
    implicitWidth: visible ? 40 : 0
    implicitHeight: 40
    property real pulse

    CallStatusActionState { id: state }

    SequentialAnimation on pulse {
        running: state.shown
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 800; easing.type: Easing.Linear }
        NumberAnimation { from: 1; to: 0; duration: 800; easing.type: Easing.Linear }
        onRunningChanged: if (!running) root.pulse = 0
    }

    MaterialIcon {
        objectName: "callStatusIcon"
        anchors.centerIn: parent
        name: state.video ? "videocam" : "call"
        size: 22
        // Light-green accent at 70 % opacity to green accent.
        color: Qt.rgba(0.41 + (0.0 - 0.41) * root.pulse, 0.94 + (0.90 - 0.94) * root.pulse,
                       0.68 + (0.46 - 0.68) * root.pulse, 0.7 + 0.3 * root.pulse)
        scale: 1 + 0.12 * root.pulse
    }
    HoverHandler { id: hover }
    CasoruTap { onTapped: state.press() }
    CasoruFocusRing { radius: width / 2; onActivated: state.press() }
    ToolTip.visible: hover.hovered
    ToolTip.text: "Return to call"
    ToolTip.delay: 500
}
