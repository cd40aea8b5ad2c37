import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui

// One socket of a smart plug as a row: its icon, its name, a button to the
// socket's weekly schedule and its switch (a progress ring while a command
// waits for the device). An offline plug's row is dimmed and its schedule
// button disabled; its switch still takes a command, which the plug's
// route (LAN or the offline queue) carries.
Item {
    id: row
    property string deviceId: ""
    property string deviceName: ""
    property string socketId: ""
    property string socketName: ""
    property string socketIcon: ""
    property bool on: false
    property bool alive: false
    property bool busy: false
    // Called without arguments: the owner decides the new state.
    property var toggleAction: null

    readonly property string shownName: socketName !== "" ? socketName : "Socket"
    readonly property var scheduleArguments: ({
        deviceId: row.deviceId,
        socketId: row.socketId,
        deviceName: row.deviceName,
        socketName: row.socketName,
        socketIcon: row.socketIcon !== "" ? row.socketIcon : "icon_default"
    })
    readonly property string scheduleTooltip: alive ? "Timer / Schedule" : "Offline \u2014 unavailable"

    function openSchedule() {
        if (row.alive)
            // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
            Navigator.pushNamed("/dashboard/device-actions", row.scheduleArguments) // qmllint disable unqualified
    }

    objectName: "socketRow:" + socketId
    implicitWidth: 320
    implicitHeight: 44 + 10
    opacity: alive ? 1 : 0.5

    Row {
        y: 5
        width: row.width
        height: 44
        spacing: 10
        CasoruIcon {
            objectName: "socketIcon"
            anchors.verticalCenter: parent.verticalCenter
            size: 28
            source: CasoruDeviceIcons.asset(row.socketIcon)
            color: row.alive && row.on ? Ko.success : Ko.textMuted
        }
        Text {
            objectName: "socketName"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - schedule.width - 52 - 3 * parent.spacing
            text: row.shownName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Item {
            id: schedule
            objectName: "scheduleButton"
            readonly property bool enabledButton: row.alive
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.roundIcons || Ko.s.pill ? 18 : Ko.s.controlRadius
                color: scheduleHover.hovered && schedule.enabledButton ? Ko.alpha(Ko.text, 0.08) : "transparent"
            }
            Text {
                anchors.centerIn: parent
                text: "timer"
                textFormat: Text.PlainText
                font.family: "Material Icons"
                font.pixelSize: 20
                color: Ko.textMuted
            }
            HoverHandler { id: scheduleHover }
            // Enabled or not, the button keeps its click: a click on a
            // greyed-out button does nothing, it never reaches the row below.
            CasoruTap { onTapped: row.openSchedule() }
            CasoruFocusRing {
                id: scheduleKeys
                enabled: schedule.enabledButton
                radius: width / 2
                onActivated: row.openSchedule()
            }
            ToolTip {
                objectName: "scheduleTooltip"
                text: row.scheduleTooltip
                visible: scheduleHover.hovered || scheduleKeys.activeFocus
                delay: 500
            }
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            height: 30
            CasoruSpinner {
                objectName: "socketBusy"
                anchors.centerIn: parent
                visible: row.busy
                size: 22
            }
            CasoruSwitch {
                objectName: "socketSwitch"
                anchors.centerIn: parent
                visible: !row.busy
                value: row.on
                changeAction: typeof row.toggleAction === "function" && !row.busy
                              ? function (v) { row.toggleAction() } : null
            }
        }
    }
}
