import QtQuick
import Casoru.Ui
import Casoru.Features
AuthPage {
    id: screen
    property var route
    objectName: "ForgotPasswordScreen"
    title: qsTr("Forgot Password")
    readonly property alias screenState: st

    ForgotPasswordScreenState {
        id: st
    }

    CasoruTextField {
        objectName: "email"
        focus: true
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Email")
        keyboardType: "email"
        autocorrect: false
        suggestions: false
        autofillHints: ["email"]
        text: st.email
        errorText: st.emailError
        changeAction: function (t) { st.email = t }
    }
    CasoruButton {
        objectName: "sendCodeButton"
        expand: true
        label: qsTr("Send reset code")
        loading: st.busy
        action: function () { st.submit() }
    }
}
