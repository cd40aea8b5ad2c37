import QtQuick
import Casoru.Ui
import Casoru.Features
AuthPage {
    id: screen
    property var route
    objectName: "SignupScreen"
    title: qsTr("Sign Up")
    readonly property alias screenState: st

    SignupScreenState {
        id: st
    }

    CasoruTextField {
        objectName: "firstName"
        focus: true
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("First name")
        text: st.firstName
        changeAction: function (t) { st.firstName = t }
    }
    CasoruTextField {
        objectName: "lastName"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Last name")
        text: st.lastName
        changeAction: function (t) { st.lastName = t }
    }
    CasoruTextField {
        objectName: "phone"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Phone")
        keyboardType: "phone"
        helpText: qsTr("Include country code, e.g. +15551234567")
        text: st.phone
        changeAction: function (t) { st.phone = t }
    }
    CasoruTextField {
        objectName: "email"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Email")
        keyboardType: "email"
        autocorrect: false
        suggestions: false
        autofillHints: ["email"]
        text: st.email
        changeAction: function (t) { st.email = t }
    }
    CasoruTextField {
        objectName: "password"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Password")
        obscure: !st.passwordShown
        text: st.password
        changeAction: function (t) { st.password = t }
        suffix: CasoruIconButton {
            objectName: "passwordEye"
            icon: st.passwordShown ? "assets/icons/auth/visibility_off.svg" : "assets/icons/auth/visibility.svg"
            tooltip: st.passwordShown ? qsTr("Hide password") : qsTr("Show password")
            action: function () { st.passwordShown = !st.passwordShown }
        }
    }
    CasoruTextField {
        objectName: "confirmation"
        submitAction: function () { st.submit() }
        width: parent.width
        label: qsTr("Confirm Password")
        obscure: !st.confirmationShown
        text: st.confirmation
        changeAction: function (t) { st.confirmation = t }
        suffix: CasoruIconButton {
            objectName: "confirmationEye"
            icon: st.confirmationShown ? "assets/icons/auth/visibility_off.svg" : "assets/icons/auth/visibility.svg"
            tooltip: st.confirmationShown ? qsTr("Hide password") : qsTr("Show password")
            action: function () { st.confirmationShown = !st.confirmationShown }
        }
    }
    CasoruButton {
        objectName: "createAccountButton"
        expand: true
        label: qsTr("Create Account")
        loading: st.busy
        action: function () { st.submit() }
    }
}
