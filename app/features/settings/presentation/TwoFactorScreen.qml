import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// Two-step verification: an authenticator app, a code by e-mail or a code
// by text message, each switched on and off here.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: tf
    objectName: "TwoFactorScreen"
    color: Ko.bg

    TwoFactorScreenState {
        id: tf
        autoLoad: true
    }

    component Chip: Rectangle {
        property bool on: false
        width: chipText.implicitWidth + 16
        height: 22
        radius: 11
        color: on ? "#d7f5dd" : "#e6e7ea"
        Text {
            id: chipText
            anchors.centerIn: parent
            text: parent.on ? "Enabled" : "Disabled"
            textFormat: Text.PlainText
            color: parent.on ? "#1c6b2c" : "#555a63"
            font.family: Ko.bodyFont
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
    component CardTitle: Item {
        property string title: ""
        property bool on: false
        width: parent ? parent.width : 300
        height: 26
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: parent.title
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        Chip {
            objectName: "chip"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            on: parent.on
        }
    }
    component Line: Text {
        width: parent ? parent.width : 300
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }
    component DangerLink: Text {
        id: link
        property var action: null
        property bool busy: false
        text: "Disable"
        textFormat: Text.PlainText
        color: Ko.danger
        opacity: busy ? 0.5 : 1
        font.family: Ko.bodyFont
        font.pixelSize: 14
        font.weight: Font.DemiBold
        CasoruTap {
            enabled: !link.busy
            // qmllint: a callback the user of this item hands in: a function, or null.
            onTapped: if (typeof link.action === "function") link.action() // qmllint disable type
        }
    }
    component CodeRow: Row {
        id: codeRow
        property string hint: ""
        property string code: ""
        property bool busy: false
        property var editAction: null
        property var enableAction: null
        width: parent ? parent.width : 300
        spacing: 10
        CasoruTextField {
            objectName: "codeField"
            width: parent.width - enableButton.width - 10
            hint: codeRow.hint
            keyboardType: "number"
            text: codeRow.code
            changeAction: function (t) { if (typeof codeRow.editAction === "function") codeRow.editAction(t) }
            submitAction: function () { if (!codeRow.busy && typeof codeRow.enableAction === "function") codeRow.enableAction() }
        }
        CasoruButton {
            id: enableButton
            objectName: "enableButton"
            anchors.bottom: parent.bottom
            label: "Enable"
            size: "md"
            loading: codeRow.busy
            action: function () { if (typeof codeRow.enableAction === "function") codeRow.enableAction() }
        }
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: "Two-step verification"
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    CasoruLoadingState {
        objectName: "twoFactorLoading"
        anchors.centerIn: parent
        visible: tf.loading
        caption: "Loading…"
    }

    Column {
        objectName: "twoFactorError"
        anchors.centerIn: parent
        visible: !tf.loading && tf.loadError !== ""
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: tf.loadError
            textFormat: Text.PlainText
            color: Ko.danger
            font.family: Ko.bodyFont
        }
        CasoruButton {
            objectName: "twoFactorRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            size: "sm"
            action: function () { tf.load() }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: Math.min(parent.width, 680)
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !tf.loading && tf.loadError === ""
        contentHeight: cards.implicitHeight + 40
        clip: true

        Column {
            id: cards
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            Text {
                width: parent.width
                text: "Required to connect an AI assistant (MCP) to your CaSORU account."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }

            KoSurface {
                objectName: "totpCard"
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 10
                    CardTitle { title: "Authenticator app"; on: tf.totpOn }
                    DangerLink {
                        objectName: "totpDisable"
                        visible: tf.totpOn
                        busy: tf.totpBusy
                        action: function () { codePrompt.open() }
                    }
                    CasoruButton {
                        objectName: "totpSetUp"
                        visible: !tf.totpOn && !tf.hasSetup
                        label: "Set up"
                        loading: tf.totpBusy
                        action: function () { tf.startTotpSetup() }
                    }
                    Column {
                        visible: !tf.totpOn && tf.hasSetup
                        width: parent.width
                        spacing: 10
                        Line { text: "1. Scan with Google Authenticator / Authy:" }
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 220; height: 220
                            color: "white"
                            QrCodeItem {
                                objectName: "totpQr"
                                anchors.fill: parent
                                anchors.margins: 10
                                text: tf.setupUri
                            }
                        }
                        TextEdit {
                            objectName: "totpSecret"
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            textFormat: TextEdit.PlainText
                            text: "Or key: " + tf.setupSecret
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 12
                        }
                        Line { text: "2. Enter the 6-digit code:" }
                        CodeRow {
                            objectName: "totpCodeRow"
                            hint: "123456"
                            code: tf.totpCode
                            busy: tf.totpBusy
                            editAction: function (t) { tf.totpCode = t }
                            enableAction: function () { tf.enableTotp() }
                        }
                    }
                }
            }

            KoSurface {
                objectName: "emailCard"
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 10
                    CardTitle { title: "Email verification"; on: tf.emailOn }
                    DangerLink {
                        visible: tf.emailOn
                        busy: tf.emailBusy
                        action: function () { tf.disableEmail() }
                    }
                    CodeRow {
                        objectName: "emailCodeRow"
                        visible: !tf.emailOn && tf.emailCodeSent
                        hint: "Code from email"
                        code: tf.emailCode
                        busy: tf.emailBusy
                        editAction: function (t) { tf.emailCode = t }
                        enableAction: function () { tf.enableEmail() }
                    }
                    CasoruButton {
                        objectName: "emailSend"
                        visible: !tf.emailOn && !tf.emailCodeSent
                        label: "Send me a code"
                        loading: tf.emailBusy
                        action: function () { tf.sendEmailCode() }
                    }
                }
            }

            KoSurface {
                objectName: "smsCard"
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 10
                    CardTitle { title: "Text message (SMS)"; on: tf.smsOn }
                    Text {
                        text: "Requires a verified phone number on your account."
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                    DangerLink {
                        visible: tf.smsOn
                        busy: tf.smsBusy
                        action: function () { tf.disableSms() }
                    }
                    CodeRow {
                        objectName: "smsCodeRow"
                        visible: !tf.smsOn && tf.smsCodeSent
                        hint: "Code from SMS"
                        code: tf.smsCode
                        busy: tf.smsBusy
                        editAction: function (t) { tf.smsCode = t }
                        enableAction: function () { tf.enableSms() }
                    }
                    CasoruButton {
                        objectName: "smsSend"
                        visible: !tf.smsOn && !tf.smsCodeSent
                        label: "Text me a code"
                        loading: tf.smsBusy
                        action: function () { tf.sendSmsCode() }
                    }
                }
            }
        }
    }

    // The code prompt for switching the authenticator off.
    CasoruDialogPopup {
        id: codePrompt
        objectName: "totpCodePrompt"
        title: "Enter a current authenticator code to disable"
        confirmLabel: "OK"
        content: Component {
            CasoruTextField {
                id: promptField
                width: parent ? parent.width : 300
                hint: "123456"
                keyboardType: "number"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                Component.onCompleted: codePrompt.field = promptField // qmllint disable unqualified
            }
        }
        property var field: null
        Component.onCompleted: codePrompt.onConfirm = function () {
            tf.disableTotp(codePrompt.field ? codePrompt.field.text.trim() : "")
        }
        onClosed: if (field) field.text = ""
    }

    // The screen's own notice bar.
    Rectangle {
        id: toastBar
        objectName: "twoFactorToast"
        property bool shown: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: shown
        width: Math.min(toastText.implicitWidth + 32, parent.width - 32)
        height: toastText.implicitHeight + 20
        radius: Ko.s.controlRadius
        color: Ko.text
        Text {
            id: toastText
            objectName: "twoFactorToastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 64)
            wrapMode: Text.Wrap
            text: tf.toast
            textFormat: Text.PlainText
            color: Ko.bg
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
        Timer {
            id: toastTimer
            interval: 4000
            onTriggered: toastBar.shown = false
        }
        Connections {
            target: tf
            function onToastChanged() {
                toastBar.shown = true
                toastTimer.restart()
            }
        }
    }
}
