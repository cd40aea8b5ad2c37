import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Provision Device": while this computer is joined to the new device's own
// Wi-Fi, the page keeps trying to hand it the home network; after the last
// try it offers Retry and Cancel.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "AddDeviceProvisionScreen"

    AddDeviceProvisionScreenState {
        id: st
    }
    Component.onCompleted: {
        st.route = (root.route && root.route.name !== undefined) ? root.route : null;
        st.begin(root.route ? root.route.arguments : undefined);
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Provision Device"
        currentRoute: "/dashboard/adddevice/provision"
        body: Flickable {
            id: scroller
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: content
                width: Math.min(scroller.width - 32, 560)
                x: (scroller.width - width) / 2
                y: 28
                spacing: 18
                Text {
                    objectName: "provisionLead"
                    width: parent.width
                    text: "Connect this computer to the device Wi\u2011Fi (casoru\u2011\u2026)"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                // Always moving: the run has no end it could show.
                Rectangle {
                    objectName: "provisionProgress"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Ko.track
                    clip: true
                    Rectangle {
                        id: sweep
                        width: parent.width * 0.3
                        height: parent.height
                        radius: 3
                        color: Ko.primary
                        NumberAnimation on x  {
                            from: -sweep.width
                            to: content.width
                            duration: 1400
                            loops: Animation.Infinite
                        }
                    }
                }
                Text {
                    objectName: "provisionAttempts"
                    text: "Attempts: " + st.attempts + " / " + st.maxAttempts
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "provisionJoinHint"
                    visible: st.offAccessPoint
                    width: parent.width
                    text: st.joinHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.warning
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Text {
                    objectName: "provisionHint"
                    visible: !st.hasError && !st.offAccessPoint
                    width: parent.width
                    text: "The initial installation can take a few minutes while the device prepares configuration."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "provisionError"
                    visible: st.hasError
                    width: parent.width
                    text: st.error
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Row {
                    visible: st.hasError
                    spacing: 12
                    CasoruButton {
                        objectName: "provisionRetry"
                        size: "sm"
                        label: "Retry"
                        action: function () {
                            st.retry();
                        }
                    }
                    CasoruButton {
                        objectName: "provisionCancel"
                        size: "sm"
                        variant: "ghost"
                        label: "Cancel"
                        action: function () {
                            st.cancel();
                        }
                    }
                }
            }
        }
    }
}
