import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The body of the cover and detector log screens: a spinner until the
// devices are in; then the tool row (device chooser, range, "only" switch),
// a thin bar while the logs load, and the list.
Item {
    id: body
    property var logState: null
    readonly property alias toolRow: toolRow
    readonly property alias listArea: listArea
    objectName: "deviceLogsBody"

    CasoruSpinner {
        objectName: "devicesSpinner"
        anchors.centerIn: parent
        size: 28
        visible: body.logState !== null && body.logState.loadingDevices
    }

    Item {
        anchors.fill: parent
        visible: body.logState !== null && !body.logState.loadingDevices

        LogRangeBar {
            id: toolRow
            x: 16
            y: 12
            width: parent.width - 32
            range: body.logState ? body.logState.range : null
            leading: CasoruDropdown {
                objectName: "deviceChooser"
                width: 220
                items: body.logState ? body.logState.devices : []
                value: body.logState && body.logState.selectedDevice.id !== undefined ? body.logState.selectedDevice : undefined
                itemLabel: function (item) { return item.name }
                changeAction: function (item) { body.logState.selectDevice(item.id) }
            }
            trailing: Item {
                width: onlyRow.width
                height: 48
                Row {
                    id: onlyRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: body.logState ? body.logState.onlyLabel : ""
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    CasoruSwitch {
                        objectName: "onlySwitch"
                        anchors.verticalCenter: parent.verticalCenter
                        value: body.logState ? body.logState.onlyFilter : false
                        changeAction: function (on) { body.logState.onlyFilter = on }
                    }
                }
            }
        }

        ThinProgress {
            id: progress
            objectName: "logsProgress"
            anchors.top: toolRow.bottom
            anchors.topMargin: 10
            width: parent.width
            visible: body.logState !== null && body.logState.loadingLogs
        }

        LogListView {
            id: listArea
            anchors.top: progress.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            model: body.logState ? body.logState.rows : null
            emptyText: body.logState ? body.logState.emptyText : ""
        }
    }
}
