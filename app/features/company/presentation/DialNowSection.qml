import QtQuick
import Casoru.Ui
import Casoru.Features

// The company voice tab's section that calls a CaSORU user by id or number
// from a keypad; during a call it shows the call's status and its controls.
Column {
    id: root
    readonly property alias sectionState: st
    readonly property alias dialpad: pad
    objectName: "DialNowSection"
    spacing: 16

    DialNowSectionState { id: st }

    Text {
        objectName: "dialNowHint"
        visible: !st.callUnderWay
        width: parent.width
        text: "Dial a CaSORU user id / number to start a live voice call."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    CallDialpad {
        id: pad
        visible: !st.callUnderWay
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 320)
        showNumber: true
        callEnabled: !st.dialling
        callAction: function (number) { st.dial(number) }
    }
    Text {
        objectName: "dialNowStatus"
        visible: st.callUnderWay
        width: parent.width
        text: st.statusText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.headingFont
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
    InCallControls {
        objectName: "dialNowControls"
        visible: st.callUnderWay
        width: parent.width
    }
}
