import QtQuick
import Casoru.Ui
import Casoru.Features
AuthPage {
    id: screen
    property var route
    objectName: "ResetPasswordScreen"
    title: qsTr("Reset Password")
    readonly property alias screenState: st

    ResetPasswordScreenState {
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
    CasoruTextField {
        objectName: "code"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Reset Code")
        text: st.code
        errorText: st.codeError
        changeAction: function (t) { st.code = t }
    }
    CasoruTextField {
        objectName: "newPassword"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("New Password")
        obscure: true
        text: st.newPassword
        errorText: st.newPasswordError
        changeAction: function (t) { st.newPassword = t }
    }
    CasoruTextField {
        objectName: "confirmation"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Confirm New Password")
        obscure: true
        text: st.confirmation
        errorText: st.confirmationError
        changeAction: function (t) { st.confirmation = t }
    }
    CasoruButton {
        objectName: "resetButton"
        expand: true
        label: qsTr("Reset")
        loading: st.busy
        action: function () { st.submit() }
    }
}
