pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features
// The user's passkeys: the list from the service, adding one with this
// computer's security key, and removing them.
Rectangle {
    id: page
    objectName: "PasskeyScreen"
    property var route
    readonly property alias passkeys: screenState
    color: Ko.bg

    PasskeyScreenState {
        id: screenState
        onAskRemove: (credentialId, deviceName, question) => {
            removeDialog.credentialId = credentialId
            removeDialog.question = question
            removeDialog.open()
        }
    }
    Component.onCompleted: screenState.load()

    // Plain app bar.
    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Ko.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            spacing: 8
            ToolButton {
                objectName: "passkeysBack"
                icon.source: "qrc:/assets/icons/ui/arrow_back.svg"
                // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
                visible: Navigator.canPop() // qmllint disable unqualified
                onClicked: Navigator.pop() // qmllint disable unqualified
            }
            Label {
                objectName: "passkeysTitle"
                text: "Passkeys"
                font.pixelSize: 20
                font.bold: true
                color: Ko.text
                Layout.fillWidth: true
            }
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // Loading.
        ColumnLayout {
            objectName: "passkeysLoading"
            anchors.centerIn: parent
            visible: screenState.loading
            spacing: 12
            CasoruSpinner {
                Layout.alignment: Qt.AlignHCenter
                size: 32
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Loading…"
                color: Ko.textMuted
            }
        }

        // Load error with Retry.
        ColumnLayout {
            objectName: "passkeysLoadError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: !screenState.loading && screenState.loadError.length > 0
            spacing: 12
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: loadErrorText.implicitHeight + 24
                radius: 8
                color: Qt.rgba(Ko.danger.r, Ko.danger.g, Ko.danger.b, 0.12)
                Label {
                    id: loadErrorText
                    anchors.fill: parent
                    anchors.margins: 12
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screenState.loadError
                    color: Ko.danger
                }
            }
            Button {
                objectName: "passkeysRetry"
                Layout.alignment: Qt.AlignHCenter
                text: "Retry"
                icon.source: "qrc:/assets/icons/ui/refresh.svg"
                highlighted: true
                onClicked: screenState.load()
            }
        }

        // The list.
        Flickable {
            objectName: "passkeysBody"
            anchors.fill: parent
            visible: !screenState.loading && screenState.loadError.length === 0
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: body
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 16

                Label {
                    text: "About passkeys"
                    font.bold: true
                    color: Ko.text
                }
                Label {
                    objectName: "passkeysAbout"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Ko.textMuted
                    text: "Passkeys let you sign in with Face ID, fingerprint, or your device PIN — no password needed. Each passkey is tied to this device and stored securely in your device keychain."
                }

                Rectangle {
                    objectName: "passkeysUnsupported"
                    Layout.fillWidth: true
                    visible: !screenState.available
                    implicitHeight: unsupportedText.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(Ko.warning.r, Ko.warning.g, Ko.warning.b, 0.14)
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        CasoruIcon {
                            size: 20
                            source: "assets/icons/ui/warning_outline.svg"
                            color: Ko.warning
                        }
                        Label {
                            id: unsupportedText
                            objectName: "passkeysUnsupportedText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            color: Ko.text
                            text: "Passkeys are not supported on this device. Requires iOS 16+ or Android 9+."
                        }
                    }
                }

                Label {
                    visible: screenState.items.length > 0
                    text: "Your passkeys"
                    font.bold: true
                    color: Ko.text
                }
                Repeater {
                    objectName: "passkeysRows"
                    model: screenState.items
                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        objectName: "passkeyRow_" + modelData.credentialId
                        Layout.fillWidth: true
                        implicitHeight: 64
                        radius: 8
                        color: Ko.surface
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 8
                            spacing: 12
                            CasoruIcon {
                                size: 22
                                source: "assets/icons/ui/key.svg"
                                color: Ko.primary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    text: row.modelData.deviceName
                                    color: Ko.text
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text.length > 0
                                    elide: Text.ElideRight
                                    text: row.modelData.subtitle
                                    color: Ko.textMuted
                                    font.pixelSize: 12
                                }
                            }
                            CasoruSpinner {
                                visible: screenState.removingId === row.modelData.credentialId
                                size: 20
                            }
                            ToolButton {
                                objectName: "passkeyRemove_" + row.modelData.credentialId
                                visible: screenState.removingId !== row.modelData.credentialId
                                icon.source: "qrc:/assets/icons/ui/delete.svg"
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove passkey"
                                onClicked: screenState.requestRemove(row.modelData.credentialId, row.modelData.deviceName)
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "passkeysActionError"
                    Layout.fillWidth: true
                    visible: screenState.actionError.length > 0
                    implicitHeight: actionErrorText.implicitHeight + 24
                    radius: 8
                    color: Qt.rgba(Ko.danger.r, Ko.danger.g, Ko.danger.b, 0.12)
                    Label {
                        id: actionErrorText
                        anchors.fill: parent
                        anchors.margins: 12
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: screenState.actionError
                        color: Ko.danger
                    }
                }

                Button {
                    objectName: "passkeysAdd"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: screenState.canAdd
                    text: screenState.busy ? "" : "Add a passkey for this device"
                    icon.source: screenState.busy ? "" : "qrc:/assets/icons/ui/add.svg"
                    onClicked: screenState.addPasskey()
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        running: screenState.busy
                        visible: screenState.busy
                    }
                }
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "passkeysRemoveDialog"
        property string credentialId
        property string question
        anchors.centerIn: parent
        modal: true
        title: "Remove passkey"
        Label {
            objectName: "passkeysRemoveQuestion"
            width: Math.min(page.width - 96, 420)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: removeDialog.question
        }
        footer: DialogButtonBox {
            Button {
                objectName: "passkeysRemoveCancel"
                text: "Cancel"
                flat: true
                // qmllint: the roles belong to the toolkit's type that this style's DialogButtonBox extends.
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            Button {
                objectName: "passkeysRemoveConfirm"
                text: "Remove"
                flat: true
                palette.buttonText: Ko.danger
                contentItem: Label {
                    text: "Remove"
                    color: Ko.danger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                // qmllint: the roles belong to the toolkit's type that this style's DialogButtonBox extends.
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
        onAccepted: screenState.confirmRemove(credentialId)
    }
}
