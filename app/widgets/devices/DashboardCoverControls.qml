pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets

// The compact control of a cover tile: the position with a slider, and
// open, stop and close. A failed command is told for 4 seconds in the
// notice line under the buttons.
//   DashboardCoverControls { kind: "curtain"; userId: me; deviceId: id; position: 40 }
Column {
    id: root
    property alias kind: st.kind
    property alias userId: st.userId
    property alias deviceId: st.deviceId
    property alias position: st.position
    readonly property alias controlsState: st
    objectName: "dashboardCoverControls"
    width: 220
    spacing: 8

    DashboardCoverControlsState {
        id: st
    }

    Row {
        width: parent.width
        spacing: 8
        Text {
            id: valueLabel
            objectName: "coverValue"
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            text: st.valueText
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Ko.text
        }
        Slider {
            objectName: "coverSlider"
            width: parent.width - valueLabel.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: 100
            stepSize: 1
            enabled: !st.busy
            value: st.shownValue
            // An arrow key presses the slider while it is held, as a pointer
            // would: marked here, before the slider sees the key, so that
            // keys step (sent once they pause) and only a pointer's release
            // sends at once.
            property bool byKeys: false
            Keys.onPressed: function (event) {
                byKeys = true
                event.accepted = false
            }
            // The keyboard and the wheel move it without a press to end.
            onMoved: pressed && !byKeys ? st.drag(value) : st.step(value)
            onPressedChanged: {
                if (pressed)
                    return
                if (byKeys)
                    byKeys = false
                else
                    st.release(value)
            }
        }
    }
    Row {
        id: buttons
        width: parent.width
        readonly property real cell: width / 3
        Repeater {
            model: [{
                    "name": "Open",
                    "icon": "assets/icons/ui/double_up.svg",
                    "danger": false
                }, {
                    "name": "Stop",
                    "icon": "assets/icons/ui/stop.svg",
                    "danger": true
                }, {
                    "name": "Close",
                    "icon": "assets/icons/ui/double_down.svg",
                    "danger": false
                }]
            delegate: Item {
                required property var modelData
                width: buttons.cell
                height: 40
                CasoruIconButton {
                    objectName: "cover" + parent.modelData.name
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    icon: parent.modelData.icon
                    tooltip: parent.modelData.name
                    iconColor: parent.modelData.danger ? Ko.danger : Ko.text
                    opacity: st.busy ? 0.45 : 1
                    readonly property string command: parent.modelData.name
                    action: st.busy ? null : function () {
                        if (command === "Open")
                            st.openCover();
                        else if (command === "Stop")
                            st.stopCover();
                        else
                            st.closeCover();
                    }
                }
            }
        }
    }
    Text {
        objectName: "coverNotice"
        visible: st.notice !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: st.notice
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Ko.danger
    }
}
