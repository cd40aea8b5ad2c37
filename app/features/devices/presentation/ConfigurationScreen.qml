import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Device Settings": the device groups on top, then every device of the
// account, each opening its settings page; a button adds a device and the
// page menu resets the device whose access point this computer is joined to.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias menu: menu
    objectName: "ConfigurationScreen"

    ConfigurationScreenState {
        id: st
        autoLoad: true
    }

    component Glyph: Text {
        property real size: 20
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Ko.text
    }

    component DeviceRow: KoSurface {
        id: row
        required property string deviceId
        required property string title
        required property string label
        required property string picture
        required property bool active
        objectName: "deviceRow:" + deviceId
        width: parent ? parent.width : 400
        padding: 12
        action: function () { st.openDevice(row.deviceId) }
        Row {
            width: row.width - 2 * row.padding
            spacing: 12
            Rectangle {
                objectName: "deviceBadge"
                width: 44
                height: 44
                radius: Ko.s.controlRadius
                anchors.verticalCenter: parent.verticalCenter
                color: Ko.alpha(row.active ? Ko.primaryStrong : Ko.offline, 0.14)
                CasoruIcon {
                    objectName: "devicePicture"
                    anchors.centerIn: parent
                    size: 24
                    source: row.picture
                    color: row.active ? Ko.primaryStrong : Ko.offline
                }
            }
            Column {
                width: parent.width - 44 - pill.width - 24 - 3 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "deviceTitle"
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "deviceLabel"
                    width: parent.width
                    text: row.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            Rectangle {
                id: pill
                objectName: "devicePill"
                readonly property color tone: row.active ? Ko.online : Ko.offline
                anchors.verticalCenter: parent.verticalCenter
                width: pillText.implicitWidth + 20
                height: 24
                radius: 12
                color: Ko.alpha(tone, 0.14)
                Text {
                    id: pillText
                    objectName: "devicePillText"
                    anchors.centerIn: parent
                    text: row.active ? "Active" : "Offline"
                    textFormat: Text.PlainText
                    color: pill.tone
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                source: "assets/icons/ui/chevron_right.svg"
                color: Ko.textMuted
            }
        }
    }

    // Only the dialog's own buttons answer it: a stray click beside it must
    // not decide about a factory reset.
    function confirmReset() {
        CasoruDialog.show(root, "Delete Connected Device",
                          "This will send a factory-reset request over the device Wi-Fi. Make sure you are connected to the device network before continuing.",
                          "Delete", function () { st.deleteConnectedDevice() },
                          { closePolicy: T.Popup.CloseOnEscape })
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Device Settings"
        currentRoute: "/dashboard/configuration"
        actions: [
            Item {
                id: menuButton
                objectName: "configurationMenu"
                width: 44
                height: 44
                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: menuHover.hovered ? Ko.alpha(Ko.text, 0.08) : "transparent"
                }
                CasoruIcon {
                    anchors.centerIn: parent
                    size: 22
                    source: "assets/icons/ui/more_vert.svg"
                    color: Ko.text
                }
                HoverHandler { id: menuHover }
                CasoruTap { onTapped: menu.open() }
            }
        ]
        floatingActionButton: Item {
            objectName: "addDevice"
            width: fabRow.implicitWidth + 36
            height: 52
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.pill || Ko.s.roundIcons ? 26 : Ko.s.cardRadius
                color: fabTap.pressed ? Ko.primaryStrong : Ko.primary
            }
            Row {
                id: fabRow
                anchors.centerIn: parent
                spacing: 8
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    source: "assets/icons/ui/add.svg"
                    color: Ko.onPrimary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add Device"
                    textFormat: Text.PlainText
                    color: Ko.onPrimary
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            CasoruTap { id: fabTap; onTapped: st.addDevice() }
        }
        body: Item {
            property Flickable flickable: scroller
            CasoruSpinner {
                objectName: "configurationSpinner"
                anchors.centerIn: parent
                visible: st.loading
                size: 32
            }
            Column {
                objectName: "configurationError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 14
                visible: !st.loading && st.hasError
                Glyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "cloud_off"
                    size: 56
                    color: Ko.textMuted
                }
                Text {
                    objectName: "configurationErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: st.error
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
                CasoruButton {
                    objectName: "configurationRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: "Retry"
                    icon: "assets/icons/ui/refresh.svg"
                    action: function () { st.load() }
                }
            }
            Flickable {
                id: scroller
                objectName: "configurationList"
                anchors.fill: parent
                visible: !st.loading && !st.hasError
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight + 96
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: content
                    width: Math.min(scroller.width - 32, 760)
                    x: (scroller.width - width) / 2
                    y: 12
                    spacing: 8
                    DeviceGroupsManager {
                        id: groups
                        width: parent.width
                        pageMode: false
                    }
                    Item {
                        width: parent.width
                        height: 48
                        Glyph {
                            id: devicesIcon
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: "devices"
                            color: Ko.accent
                        }
                        Text {
                            objectName: "devicesHeading"
                            anchors.left: devicesIcon.right
                            anchors.leftMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Devices"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.headingFont
                            font.pixelSize: 17
                            font.weight: Font.Bold
                        }
                    }
                    Repeater {
                        model: st.devices
                        delegate: DeviceRow { }
                    }
                    CasoruEmptyState {
                        objectName: "noDevices"
                        // qmllint: the C++ side hands this object over as a QObject.
                        visible: st.devices.count === 0 // qmllint disable type
                        width: parent.width
                        title: "No devices yet"
                        subtitle: "Devices added to your account will appear here to configure."
                        icon: "assets/icons/power-strip.svg"
                    }
                    // Room under the last row for the add button.
                    Item { width: 1; height: 72 }
                }
            }
        }
    }

    // Pulling the list reloads the devices; the groups keep their own data.
    Connections {
        target: frame.frameState
        function onRefreshFinished() { st.load() }
    }

    T.Popup {
        id: menu
        objectName: "configurationMenuPopup"
        parent: T.Overlay.overlay
        x: parent ? parent.width - width - 12 : 0
        y: 52
        padding: 6
        modal: false
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        background: Rectangle {
            color: Ko.surface
            radius: Ko.s.controlRadius
            border.color: Ko.border
            border.width: Ko.s.borderWidth
        }
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Item {
            // qmllint enable deferred-property-id
            objectName: "deleteConnected"
            implicitWidth: entry.implicitWidth + 24
            implicitHeight: 44
            Rectangle {
                anchors.fill: parent
                radius: Ko.s.controlRadius
                color: entryHover.hovered && !st.deleting ? Ko.alpha(Ko.danger, 0.08) : "transparent"
            }
            Row {
                id: entry
                anchors.centerIn: parent
                spacing: 10
                Glyph {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "delete_forever"
                    color: st.deleting ? Ko.textMuted : Ko.danger
                }
                Text {
                    objectName: "deleteConnectedText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.menuLabel
                    textFormat: Text.PlainText
                    color: st.deleting ? Ko.textMuted : Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
            }
            HoverHandler { id: entryHover }
            CasoruTap {
                onTapped: {
                    menu.close()
                    if (!st.deleting)
                        root.confirmReset()
                }
            }
        }
    }
}
