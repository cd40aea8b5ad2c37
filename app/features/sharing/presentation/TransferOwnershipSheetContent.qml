import QtQuick
import Casoru.Ui
import Casoru.Features

// The ownership-transfer sheet: one device handed to one person, after the
// owner has said they understand they will no longer own it.
Column {
    id: root
    property var sheet
    property string deviceId: ""
    property string deviceName: ""
    property string presetUserId: ""
    property string presetEmail: ""
    readonly property alias sheetState: st
    objectName: "transferOwnershipSheet"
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
        text: "Hand " + (root.deviceName !== "" ? root.deviceName : "this device")
              + " to another person. They become its owner once they accept."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    Text {
        objectName: "transferTarget"
        width: parent.width
        visible: st.targetReady
        text: "To " + st.targetLabel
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
        objectName: "transferPicker"
        width: parent.width
        active: root.opened && !st.preset
        visible: active
        sourceComponent: ConnectedUserPicker {
            onPicked: function (userId, email) { st.setTarget(userId, email) } // qmllint disable unqualified
        }
    }
    Item {
        objectName: "transferAcknowledge"
        width: parent.width
        height: Math.max(28, ackText.implicitHeight + 8)
        Rectangle {
            id: box
            objectName: "transferAcknowledgeBox"
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 5
            color: st.acknowledged ? Ko.primary : "transparent"
            border.color: st.acknowledged ? Ko.primary : Ko.border
            border.width: 2
            CasoruIcon {
                anchors.centerIn: parent
                visible: st.acknowledged
                source: "assets/icons/ui/check.svg"
                size: 16
                color: Ko.onPrimary
            }
        }
        Text {
            id: ackText
            anchors.left: box.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "I understand I will no longer own this device."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
        CasoruTap {
            onTapped: st.toggleAcknowledged()
        }
    }
    Row {
        spacing: 10
        CasoruButton {
            objectName: "proposeTransfer"
            label: "Propose transfer"
            variant: "danger"
            action: null
        }
        Text {
            objectName: "proposeUnavailable"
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
