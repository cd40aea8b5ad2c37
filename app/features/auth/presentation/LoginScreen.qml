pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Casoru.Ui
import Casoru.Features
// The sign-in screen. Everything it decides lives in LoginScreenState.
Rectangle {
    id: screen
    property var route
    objectName: "LoginScreen"
    color: Ko.bg
    readonly property alias screenState: st

    LoginScreenState {
        id: st
    }

    Component.onCompleted: st.start()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(scroller.width - 48, 460)
            x: (scroller.width - width) / 2
            y: 32
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64; height: 64
                radius: 16
                color: Ko.primary
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 6
                    text: "CaSORU"
                    textFormat: Text.PlainText
                    color: Ko.onPrimary
                    font.pointSize: 24
                    font.bold: true
                    font.letterSpacing: 1.5
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: 8
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            Column {
                width: parent.width
                spacing: 6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Welcome back")
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pointSize: 26
                    font.weight: Font.ExtraBold
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Sign in to your CaSORU account")
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    wrapMode: Text.Wrap
                }
            }

            KoSurface {
                width: parent.width
                padding: 20

                Column {
                    width: parent.width
                    spacing: 14
                    enabled: !st.busy

                    CasoruTextField {
                        id: identifierField
                        objectName: "identifierField"
                        focus: true
                        submitAction: function () { st.login() }
                        width: parent.width
                        label: qsTr("Email or Username")
                        hint: "name@example.com"
                        prefixIcon: "assets/icons/ui/person.svg"
                        keyboardType: "email"
                        autofillHints: ["username", "email"]
                        text: st.identifier
                        errorText: st.identifierError
                        changeAction: function (t) { st.identifier = t }
                    }
                    CasoruTextField {
                        id: passwordField
                        objectName: "passwordField"
                        submitAction: function () { st.login() }
                        width: parent.width
                        label: qsTr("Password")
                        hint: qsTr("Enter your password")
                        prefixIcon: "assets/icons/auth/lock.svg"
                        obscure: !st.passwordShown
                        autofillHints: ["password"]
                        text: st.password
                        errorText: st.passwordError
                        changeAction: function (t) { st.password = t }
                        suffix: CasoruIconButton {
                            objectName: "passwordEye"
                            icon: st.passwordShown ? "assets/icons/auth/visibility_off.svg"
                                                   : "assets/icons/auth/visibility.svg"
                            tooltip: st.passwordShown ? qsTr("Hide password") : qsTr("Show password")
                            action: st.busy ? null : function () { st.togglePasswordShown() }
                        }
                    }

                    CheckBox {
                        objectName: "rememberBox"
                        visible: st.canRememberPassword
                        text: qsTr("Sign in faster next time with Face ID")
                        checked: st.rememberMe
                        onToggled: st.rememberMe = checked
                    }

                    Text {
                        objectName: "keyringPromptNote"
                        visible: st.keyringPromptOpen
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Your keyring is locked: unlock it in the window it opened to go on.")
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    CasoruButton {
                        objectName: "signInButton"
                        expand: true
                        label: qsTr("Sign in")
                        loading: st.busy
                        action: function () { st.login() }
                    }
                    CasoruButton {
                        objectName: "biometricButton"
                        visible: st.showBiometricButton
                        expand: true
                        variant: "ghost"
                        icon: st.faceUnlock ? "assets/icons/auth/face.svg" : "assets/icons/auth/fingerprint.svg"
                        label: st.biometricButtonText
                        action: st.busy ? null : function () { st.loginWithBiometric() }
                    }
                    CasoruButton {
                        objectName: "passkeyButton"
                        visible: st.passkeysAvailable
                        expand: true
                        variant: "ghost"
                        icon: "assets/icons/auth/key.svg"
                        label: qsTr("Sign in with passkey")
                        action: st.busy ? null : function () { st.loginWithPasskey() }
                    }
                }
            }

            RowLayout {
                width: parent.width
                CasoruButton {
                    objectName: "signUpLink"
                    variant: "ghost"
                    size: "sm"
                    label: qsTr("Sign up")
                    action: st.busy ? null : function () { st.openSignup() }
                }
                Item { Layout.fillWidth: true }
                CasoruButton {
                    objectName: "forgotPasswordLink"
                    variant: "ghost"
                    size: "sm"
                    label: qsTr("Forgot password?")
                    action: st.busy ? null : function () { st.openForgotPassword() }
                }
            }

            RowLayout {
                width: parent.width
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: Ko.border }
                Text {
                    text: qsTr("or continue with")
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Ko.border }
            }

            Repeater {
                model: [
                    { provider: "google", label: qsTr("Continue with Google") },
                    { provider: "github", label: qsTr("Continue with GitHub") },
                    { provider: "microsoft", label: qsTr("Continue with Microsoft") }
                ]
                delegate: CasoruButton {
                    required property var modelData
                    objectName: "provider:" + modelData.provider
                    expand: true
                    variant: "secondary"
                    icon: "assets/icons/auth/login.svg"
                    label: modelData.label
                    action: st.busy ? null : function () { st.loginWithProvider(modelData.provider) }
                }
            }
        }
    }
}
