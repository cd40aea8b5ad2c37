import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Casoru
import design_system

// The lock screen: local authentication first where the computer has it,
// the account password otherwise or on request.
Rectangle {
    id: screen
    objectName: "AppLockScreen"
    color: ko.bg
    readonly property alias lockState: state

    AppLockScreenState {
        id: state
    }
    Component.onCompleted: state.open()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(380, screen.width - 56)
            x: (screen.width - width) / 2
            y: Math.max(24, (screen.height - implicitHeight) / 2)
            spacing: 16

            CasoruIcon {
                Layout.alignment: Qt.AlignHCenter
                size: 56
                source: "assets/icons/ui/lock_outline.svg"
                color: ko.primary
            }
            Label {
                objectName: "appLockTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "CaSORU is locked"
                font.pixelSize: 22
                font.bold: true
                color: ko.text
            }
            Label {
                objectName: "appLockPrompt"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: state.promptLine
                color: ko.textMuted
            }

            Button {
                objectName: "appLockBiometricButton"
                Layout.fillWidth: true
                visible: state.biometricsAvailable
                enabled: !state.busy
                text: "Unlock with Face ID / passcode"
                icon.source: state.busy ? "" : "qrc:/assets/icons/ui/fingerprint.svg"
                onClicked: state.unlockWithBiometrics()
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    width: 18
                    height: 18
                    running: state.busy
                    visible: state.busy
                }
            }
            Button {
                objectName: "appLockPasswordToggle"
                Layout.alignment: Qt.AlignHCenter
                visible: state.biometricsAvailable
                enabled: !state.busy
                flat: true
                text: state.toggleLabel
                onClicked: state.togglePasswordField()
            }

            TextField {
                id: passwordField
                objectName: "appLockPasswordField"
                Layout.fillWidth: true
                visible: state.passwordSectionShown
                placeholderText: "Account password"
                echoMode: state.passwordObscured ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                leftPadding: 40
                rightPadding: 40
                text: state.password
                onTextChanged: state.password = text
                onAccepted: state.unlockWithPassword()
                focus: visible && !state.biometricsAvailable
                Component.onCompleted: if (focus) forceActiveFocus()
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    size: 18
                    source: "assets/icons/ui/lock_outline.svg"
                    color: ko.textMuted
                }
                ToolButton {
                    objectName: "appLockEyeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    width: 36
                    height: 36
                    icon.source: state.passwordObscured ? "qrc:/assets/icons/ui/visibility.svg"
                                                        : "qrc:/assets/icons/ui/visibility_off.svg"
                    onClicked: state.toggleObscured()
                }
            }
            Button {
                objectName: "appLockUnlockButton"
                Layout.fillWidth: true
                visible: state.passwordSectionShown
                enabled: !state.busy
                text: state.busy ? "" : "Unlock"
                onClicked: state.unlockWithPassword()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    running: state.busy
                    visible: state.busy
                }
            }

            Label {
                objectName: "appLockError"
                Layout.fillWidth: true
                visible: state.errorText.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: state.errorText
                color: ko.danger
            }
        }
    }
}
