import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "Add a device": new devices found nearby over Bluetooth LE, the
// "Auto-fix devices" choice and the way to the devices' health.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "DiscoverDevicesScreen"
    color: Ko.bg

    DiscoverDevicesScreenState {
        id: st
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Add a device"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
        Item {
            objectName: "deviceHealth"
            width: 44
            height: 44
            Glyph {
                anchors.centerIn: parent
                text: "health_and_safety"
            }
            HoverHandler {
                id: healthHover
            }
            ToolTipLike {
                shown: healthHover.hovered
                text: "Device health"
            }
            CasoruTap {
                onTapped: st.openHealth()
            }
        }
        Item {
            objectName: "rescan"
            width: 44
            height: 44
            opacity: st.scanning ? 0.6 : 1
            CasoruSpinner {
                anchors.centerIn: parent
                visible: st.scanning
                size: 18
            }
            CasoruIcon {
                anchors.centerIn: parent
                visible: !st.scanning
                size: 22
                source: "assets/icons/ui/refresh.svg"
                color: Ko.text
            }
            HoverHandler {
                id: rescanHover
            }
            ToolTipLike {
                shown: rescanHover.hovered
                text: "Rescan"
            }
            CasoruTap {
                enabled: !st.scanning
                onTapped: st.scan()
            }
        }
    }

    component ToolTipLike: Rectangle {
        property bool shown: false
        property alias text: tipText.text
        visible: shown
        y: parent.height + 4
        anchors.horizontalCenter: parent.horizontalCenter
        width: tipText.implicitWidth + 16
        height: tipText.implicitHeight + 8
        radius: 4
        color: Ko.text
        z: 10
        Text {
            id: tipText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            color: Ko.bg
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
    }

    Column {
        id: top
        anchors.top: bar.bottom
        anchors.topMargin: 8
        width: Math.min(parent.width - 32, 720)
        x: (parent.width - width) / 2
        spacing: 8
        CasoruSettingsRow {
            objectName: "autoFixRow"
            width: parent.width
            icon: "assets/icons/ui/bolt.svg"
            title: "Auto-fix devices"
            subtitle: "Silently repair your broken/reset devices when nearby"
            trailing: CasoruSwitch {
                objectName: "autoFixSwitch"
                value: st.autoFix
                changeAction: function (v) {
                    st.setAutoFix(v);
                }
            }
        }
        Text {
            objectName: "discoverError"
            visible: st.error !== ""
            width: parent.width
            text: st.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.danger
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    Item {
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: top.width
        x: top.x
        ListView {
            objectName: "foundDevices"
            anchors.fill: parent
            visible: st.devices.length > 0
            clip: true
            spacing: 6
            model: st.devices
            delegate: CasoruSettingsRow {
                required property var modelData
                width: ListView.view.width
                icon: "assets/icons/socket.svg"
                title: modelData.name
                subtitle: modelData.id
            }
        }
        Text {
            objectName: "discoverEmpty"
            visible: st.devices.length === 0
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: st.emptyText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 15
        }
    }
}
