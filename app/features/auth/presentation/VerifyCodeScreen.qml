import QtQuick
import Casoru.Ui
import Casoru.Features
AuthPage {
    id: screen
    property var route
    objectName: "VerifyCodeScreen"
    title: qsTr("Verify Code")
    readonly property alias screenState: st

    VerifyCodeScreenState {
        id: st
    }

    Text {
        objectName: "countdown"
        width: parent.width
        text: st.remainingText
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 15
    }
    CasoruTextField {
        objectName: "code"
        focus: true
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("6-digit code")
        keyboardType: "number"
        text: st.code
        changeAction: function (t) { st.code = t }
    }
    CasoruButton {
        objectName: "verifyButton"
        expand: true
        label: qsTr("Verify")
        loading: st.busy
        action: function () { st.submit() }
    }
    Text {
        objectName: "message"
        width: parent.width
        visible: st.message.length > 0
        text: st.message
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        wrapMode: Text.Wrap
    }
}
