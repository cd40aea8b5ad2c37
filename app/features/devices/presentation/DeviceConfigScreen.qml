import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// One device of the user: its name as the title, the settings sections
// (hero, sockets, actions, automatic update) and, for an owner of a
// battery-powered device, the "Battery" section with the deep-sleep card.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "DeviceConfigScreen"

    DeviceConfigScreenState {
        id: st
    }
    DeviceSettingsState {
        id: settings
        host: st
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    // The configuration list is where a device's settings belong, so its
    // entry stays highlighted while one is open.
    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/configuration"
        floatingActionButton: AddSocketButton {
            settings: settings
        }
        body: Item {
            property Flickable flickable: flick
            CasoruSpinner {
                objectName: "deviceSpinner"
                anchors.centerIn: parent
                visible: st.loading && !st.hasDevice
            }
            Text {
                objectName: "deviceNotFound"
                anchors.centerIn: parent
                visible: !st.loading && !st.hasDevice
                text: "Device not found"
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 15
                color: Ko.textMuted
            }
            Flickable {
                id: flick
                objectName: "deviceBody"
                anchors.fill: parent
                visible: st.hasDevice
                contentHeight: column.implicitHeight + 120
                clip: true
                Column {
                    id: column
                    x: 20
                    y: 20
                    width: Math.min(flick.width - 40, 720)
                    spacing: 12

                    DeviceSettingsSections {
                        width: parent.width
                        settings: settings
                    }
                    Text {
                        objectName: "batteryHeading"
                        visible: st.showBattery
                        text: "BATTERY"
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        font.letterSpacing: 0.8
                        color: Ko.textMuted
                    }
                    DeepSleepCard {
                        objectName: "deepSleepCard"
                        visible: st.showBattery
                        width: parent.width
                        configState: st
                    }
                }
            }
        }
    }

    // Pulling the page reads the device again.
    Connections {
        target: frame.frameState
        function onRefreshFinished() {
            st.load();
        }
    }
}
