import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// Erasing the account for good, with a data export first if wanted.
Rectangle {
    id: root
    property var route
    objectName: "DeleteAccountScreen"
    color: Ko.bg

    DeleteAccountScreenState { id: del }
    readonly property alias screenState: del

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Delete account"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: Math.max(20, (parent.width - 560) / 2)
            y: 20
            width: Math.min(560, root.width - 40)
            spacing: 16

            // --- export ---
            Rectangle {
                objectName: "exportBox"
                width: parent.width
                height: exportRow.implicitHeight + 28
                radius: Ko.s.cardRadius
                color: Ko.surface
                border.color: Ko.border
                border.width: Ko.s.borderWidth
                Row {
                    id: exportRow
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 12
                    CasoruIcon {
                        source: "assets/icons/account/download.svg"
                        size: 24
                        color: Ko.primary
                    }
                    Column {
                        width: exportRow.width - 24 - 96 - 2 * exportRow.spacing
                        spacing: 4
                        Text {
                            text: "Request data export"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pointSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "exportLine"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: del.exportLine
                            textFormat: Text.PlainText
                            color: del.exportLineIsError ? Ko.danger : Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pointSize: 12
                        }
                    }
                    Item {
                        width: 96
                        height: 40
                        CasoruSpinner {
                            anchors.centerIn: parent
                            visible: del.exporting
                            size: 20
                        }
                        CasoruButton {
                            objectName: "exportButton"
                            anchors.centerIn: parent
                            visible: !del.exporting
                            variant: "ghost"
                            size: "sm"
                            label: "Request"
                            action: del.exportEnabled ? function () { del.requestExport() } : null
                        }
                    }
                }
            }

            // --- warning ---
            CasoruIcon {
                source: "assets/icons/account/warning.svg"
                size: 36
                color: Ko.danger
            }
            Text {
                text: "Permanently delete your account"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pointSize: 17
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "This erases your account and your data from CaSORU. It cannot be undone. Records we must keep by law (for example invoices, for UK tax) are anonymised and retained; everything else is deleted."
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pointSize: 13
            }

            // --- confirmation step ---
            Column {
                objectName: "confirmStep"
                visible: del.step === DeleteAccountScreenState.ConfirmStep
                width: parent.width
                spacing: 12
                Text {
                    text: "Type DELETE to confirm."
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pointSize: 13
                }
                CasoruTextField {
                    objectName: "confirmField"
                    width: parent.width
                    label: "Confirmation"
                    autocorrect: false
                    suggestions: false
                    changeAction: function (value) { del.confirmText = value }
                    submitAction: function () { if (del.continueEnabled) del.continueDeletion() }
                }
                CasoruButton {
                    objectName: "continueButton"
                    width: parent.width
                    expand: true
                    variant: "danger"
                    size: "md"
                    label: "Continue"
                    loading: del.busy
                    action: del.continueEnabled ? function () { del.continueDeletion() } : null
                }
            }

            // --- re-authentication: password ---
            Column {
                objectName: "passwordStep"
                visible: del.step === DeleteAccountScreenState.ReauthStep && !del.codeForm
                width: parent.width
                spacing: 12
                Text {
                    text: "Enter your password to confirm"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pointSize: 13
                }
                CasoruTextField {
                    objectName: "passwordField"
                    width: parent.width
                    label: "Password"
                    obscure: !del.passwordShown
                    changeAction: function (value) { del.password = value }
                    suffix: CasoruIconButton {
                        icon: del.passwordShown ? "assets/icons/account/visibility_off.svg"
                                                : "assets/icons/account/visibility.svg"
                        action: function () { del.passwordShown = !del.passwordShown }
                    }
                }
                CasoruButton {
                    objectName: "deleteWithPassword"
                    width: parent.width
                    expand: true
                    variant: "danger"
                    label: "Delete my account"
                    loading: del.busy
                    action: del.deleteEnabled ? function () { del.submit() } : null
                }
            }

            // --- re-authentication: code ---
            Column {
                objectName: "codeStep"
                visible: del.step === DeleteAccountScreenState.ReauthStep && del.codeForm
                width: parent.width
                spacing: 12
                Text {
                    text: "Enter the 6-digit code"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pointSize: 13
                }
                Text {
                    objectName: "codeSentText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: del.codeSentText
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pointSize: 12
                }
                Loader {
                    id: otpLoader
                    objectName: "delete-otp-" + del.codeBoxGeneration
                    // A new generation makes new, empty boxes.
                    property int generation: del.codeBoxGeneration
                    onGenerationChanged: { active = false; active = true }
                    sourceComponent: Component {
                        CasoruOtpField {
                            length: 6
                            completeAction: function (code) { del.codeCompleted(code) }
                        }
                    }
                }
                CasoruButton {
                    objectName: "resendButton"
                    variant: "ghost"
                    size: "sm"
                    label: del.resendLabel
                    action: del.resendEnabled ? function () { del.resend() } : null
                }
                CasoruButton {
                    objectName: "deleteWithCode"
                    width: parent.width
                    expand: true
                    variant: "danger"
                    label: "Delete my account"
                    loading: del.busy
                    action: del.deleteEnabled ? function () { del.submit() } : null
                }
            }

            Text {
                objectName: "errorLine"
                visible: del.error !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: del.error
                textFormat: Text.PlainText
                color: Ko.danger
                font.family: Ko.bodyFont
                font.pointSize: 13
            }
        }
    }
}
