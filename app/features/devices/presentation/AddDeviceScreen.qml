import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Add Device": the kind, the home Wi-Fi network and its password, a name
// and an optional group; "Add Device" registers the device and goes on to
// hand it the network over its own access point. Embedded (the camera
// page), the form shows without the page frame.
Item {
    id: root
    property var route
    property bool embedded: false
    property string initialType: ""
    property bool lockType: false
    readonly property alias screenState: st
    objectName: "AddDeviceScreen"

    AddDeviceScreenState {
        id: st
        initialType: root.initialType
        lockType: root.lockType
    }
    Component.onCompleted: {
        st.route = (root.route && root.route.name !== undefined) ? root.route : null;
        st.applyArguments(root.route ? root.route.arguments : undefined);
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

    Component {
        id: formComponent
        Flickable {
            id: scroller
            objectName: "addDeviceForm"
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: form
                width: Math.min(scroller.width - 32, 560)
                x: (scroller.width - width) / 2
                y: 20
                spacing: 16

                Rectangle {
                    id: discover
                    objectName: "findAutomatically"
                    width: parent.width
                    height: 48
                    radius: Ko.s.pill ? 24 : Ko.s.controlRadius
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    color: discoverTap.pressed && !st.busy ? Ko.alpha(Ko.primary, 0.08) : "transparent" // qmllint disable unqualified
                    border.color: st.busy ? Ko.border : Ko.primary // qmllint disable unqualified
                    border.width: Ko.s.borderWidth || 1
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    opacity: st.busy ? 0.5 : 1 // qmllint disable unqualified
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "bluetooth_searching"
                            color: Ko.primary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Find devices automatically (Bluetooth)"
                            textFormat: Text.PlainText
                            color: Ko.primary
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                    }
                    CasoruTap {
                        id: discoverTap
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        enabled: !st.busy // qmllint disable unqualified
                        onTapped: st.openDiscovery() // qmllint disable unqualified
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Ko.border
                }
                CasoruDropdown {
                    objectName: "deviceTypePicker"
                    width: parent.width
                    label: "Device Type"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    enabled: !st.busy && !st.typeLocked // qmllint disable unqualified
                    opacity: enabled ? 1 : 0.6
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    items: st.typeLabels // qmllint disable unqualified
                    value: st.typeLabel // qmllint disable unqualified
                    changeAction: function (item) {
                        st.chooseType(st.typeLabels.indexOf(item));
                    }
                }
                CasoruTextField {
                    objectName: "wifiSsidField"
                    width: parent.width
                    label: "WiFi SSID"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.wifiSsid // qmllint disable unqualified
                    autocorrect: false
                    changeAction: function (t) {
                        st.wifiSsid = t;
                    }
                }
                CasoruTextField {
                    objectName: "wifiPasswordField"
                    width: parent.width
                    label: "WiFi Password"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    obscure: !st.passwordShown // qmllint disable unqualified
                    autocorrect: false
                    suggestions: false
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.wifiPassword // qmllint disable unqualified
                    changeAction: function (t) {
                        st.wifiPassword = t;
                    }
                    suffix: CasoruIconButton {
                        objectName: "passwordEye"
                        width: 36
                        height: 36
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        icon: st.passwordShown ? "assets/icons/ui/visibility_off.svg" : "assets/icons/ui/visibility.svg" // qmllint disable unqualified
                        tooltip: st.passwordShown ? "Hide password" : "Show password" // qmllint disable unqualified
                        iconColor: Ko.textMuted
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        // qmllint disable unqualified
                        action: st.busy ? null : function () {
                            // qmllint enable unqualified
                            st.togglePassword();
                        }
                    }
                }
                CasoruTextField {
                    objectName: "deviceNameField"
                    width: parent.width
                    label: "Device Name"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.deviceName // qmllint disable unqualified
                    changeAction: function (t) {
                        st.deviceName = t;
                    }
                }
                Column {
                    objectName: "groupChoice"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.hasGroups // qmllint disable unqualified
                    width: parent.width
                    spacing: 4
                    CasoruDropdown {
                        objectName: "groupPicker"
                        width: parent.width
                        label: "Device Group (optional)"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        enabled: !st.busy // qmllint disable unqualified
                        opacity: enabled ? 1 : 0.6
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        items: st.groupChoices // qmllint disable unqualified
                        value: st.groupChoice // qmllint disable unqualified
                        changeAction: function (item) {
                            st.chooseGroup(st.groupChoices.indexOf(item));
                        }
                    }
                    Text {
                        width: parent.width
                        text: "File this device into a group, or leave as None."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
                Text {
                    objectName: "addDeviceError"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    visible: st.error !== "" // qmllint disable unqualified
                    width: parent.width
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: st.error // qmllint disable unqualified
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                CasoruButton {
                    objectName: "addDeviceSubmit"
                    width: parent.width
                    expand: true
                    label: "Add Device"
                    icon: "assets/icons/ui/add.svg"
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    loading: st.busy // qmllint disable unqualified
                    // qmllint disable unqualified
                    action: st.busy ? null : function () {
                        // qmllint enable unqualified
                        st.add();
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: root.embedded
        sourceComponent: formComponent
    }

    Loader {
        anchors.fill: parent
        active: !root.embedded
        sourceComponent: DashboardScaffold {
            title: "Add Device"
            currentRoute: "/dashboard/adddevice"
            body: Loader {
                // qmllint: the toolkit types a Loader's item as a QObject.
                property Flickable flickable: item // qmllint disable type
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                sourceComponent: formComponent // qmllint disable unqualified
            }
        }
    }
}
