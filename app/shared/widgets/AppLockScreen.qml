import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Casoru.Ui
import Casoru.Widgets
// The lock screen: local authentication first where the computer has it,
// the account password otherwise or on request.
Rectangle {
    id: screen
    objectName: "AppLockScreen"
    color: Ko.bg
    readonly property alias lockState: screenState

    AppLockScreenState {
        id: screenState
    }
    Component.onCompleted: screenState.open()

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
                color: Ko.primary
            }
            Label {
                objectName: "appLockTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "CaSORU is locked"
                font.pixelSize: 22
                font.bold: true
                color: Ko.text
            }
            Label {
                objectName: "appLockPrompt"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: screenState.promptLine
                color: Ko.textMuted
            }

            Button {
                objectName: "appLockBiometricButton"
                Layout.fillWidth: true
                visible: screenState.biometricsAvailable
                enabled: !screenState.busy
                text: "Unlock with Face ID / passcode"
                icon.source: screenState.busy ? "" : "qrc:/assets/icons/ui/fingerprint.svg"
                onClicked: screenState.unlockWithBiometrics()
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    width: 18
                    height: 18
                    running: screenState.busy
                    visible: screenState.busy
                }
            }
            Button {
                objectName: "appLockPasswordToggle"
                Layout.alignment: Qt.AlignHCenter
                visible: screenState.biometricsAvailable
                enabled: !screenState.busy
                flat: true
                text: screenState.toggleLabel
                onClicked: screenState.togglePasswordField()
            }

            TextField {
                id: passwordField
                objectName: "appLockPasswordField"
                Layout.fillWidth: true
                visible: screenState.passwordSectionShown
                placeholderText: "Account password"
                echoMode: screenState.passwordObscured ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                leftPadding: 40
                rightPadding: 40
                text: screenState.password
                onTextChanged: screenState.password = text
                onAccepted: screenState.unlockWithPassword()
                focus: visible && !screenState.biometricsAvailable
                Component.onCompleted: if (focus) forceActiveFocus()
                CasoruIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    size: 18
                    source: "assets/icons/ui/lock_outline.svg"
                    color: Ko.textMuted
                }
                ToolButton {
                    objectName: "appLockEyeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    width: 36
                    height: 36
                    icon.source: screenState.passwordObscured ? "qrc:/assets/icons/ui/visibility.svg"
                                                        : "qrc:/assets/icons/ui/visibility_off.svg"
                    onClicked: screenState.toggleObscured()
                }
            }
            Button {
                objectName: "appLockUnlockButton"
                Layout.fillWidth: true
                visible: screenState.passwordSectionShown
                enabled: !screenState.busy
                text: screenState.busy ? "" : "Unlock"
                onClicked: screenState.unlockWithPassword()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    running: screenState.busy
                    visible: screenState.busy
                }
            }

            Label {
                objectName: "appLockError"
                Layout.fillWidth: true
                visible: screenState.errorText.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: screenState.errorText
                color: Ko.danger
            }
        }
    }
}
