import QtQuick
import Casoru.Ui
import Casoru.Features

// The emergency-access sheet: one device, one person. Opened for a known
// person it starts with them; otherwise the picker chooses.
Column {
    id: root
    property var sheet
    property string deviceId: ""
    property string deviceName: ""
    property string presetUserId: ""
    property string presetEmail: ""
    readonly property alias sheetState: st
    objectName: "emergencyAccessSheet"
    spacing: 12

    AccessTargetSheetState {
        id: st
        deviceId: root.deviceId
        deviceName: root.deviceName
        presetUserId: root.presetUserId
        presetEmail: root.presetEmail
    }

    Text {
        width: parent.width
        text: "Give someone time-limited access to " + (root.deviceName !== "" ? root.deviceName : "this device")
              + " when they need it urgently."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    Text {
        objectName: "emergencyTarget"
        width: parent.width
        visible: st.targetReady
        text: "For " + st.targetLabel
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    // The sheet's opener sets the person just after the sheet is made: the
    // picker waits for that, and is not made for a known person.
    property bool opened: false
    Timer {
        interval: 0
        running: true
        onTriggered: root.opened = true
    }
    Loader {
        objectName: "emergencyPicker"
        width: parent.width
        active: root.opened && !st.preset
        visible: active
        sourceComponent: ConnectedUserPicker {
            onPicked: function (userId, email) { st.setTarget(userId, email) } // qmllint disable unqualified
        }
    }
    Row {
        spacing: 10
        CasoruButton {
            objectName: "grantEmergency"
            label: "Grant access"
            action: null
        }
        Text {
            objectName: "grantUnavailable"
            anchors.verticalCenter: parent.verticalCenter
            text: st.notAvailableText
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.italic: true
        }
    }
}
