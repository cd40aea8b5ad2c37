pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The Hub's own device tokens: create one, see it once and copy it, list
// and revoke them. The page hands in its hub host's id and name ("" when
// there is none).
Item {
    id: root
    property string hostId: ""
    property string hostName: ""
    readonly property alias boxState: st
    objectName: "HubDeviceTokenBox"
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight
    height: implicitHeight

    HubDeviceTokenBoxState {
        id: st
        hostName: root.hostName
        hostId: root.hostId
    }

    function confirmRevoke(sessionId) {
        CasoruDialog.show(root, "Revoke Hub token?", st.revokeQuestion(sessionId), "Revoke",
                          function () { st.revoke(sessionId) })
    }

    component Body: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 13
    }
    component Step: Row {
        id: step
        property int number: 1
        property string text: ""
        width: parent ? parent.width : 0
        spacing: 8
        Rectangle {
            width: 20
            height: 20
            radius: 10
            color: Ko.primary
            Text {
                anchors.centerIn: parent
                text: step.number
                textFormat: Text.PlainText
                color: "white"
                font.family: Ko.bodyFont
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
        Body {
            width: step.width - 28
            text: step.text
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 10

        Item {
            width: parent.width
            height: 22
            CasoruIcon {
                id: keyIcon
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/key.svg"
                size: 18
                color: Ko.primary
            }
            Text {
                anchors.left: keyIcon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Hub device token"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            CasoruSpinner {
                objectName: "hubTokenSpinner"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: st.loading
                size: 16
            }
        }
        Body {
            color: Ko.textMuted
            text: "Give your Hub its own token so it stops signing in with your account password. Create one, then put it in the Hub's CASORU_HUB_DEVICE_TOKEN."
        }
        Rectangle {
            objectName: "hubTokenNoHub"
            visible: !st.hasHost
            width: parent.width
            height: noHub.implicitHeight + 24
            radius: 10
            color: Ko.surfaceAlt
            Body {
                id: noHub
                x: 12
                y: 12
                width: parent.width - 24
                color: Ko.textMuted
                text: "No Hub is connected yet. Set up your CaSORU Hub, then create its device token here."
            }
        }

        // The minted panel: the token's one showing.
        Rectangle {
            objectName: "hubTokenMinted"
            visible: st.hasHost && st.hasMinted
            width: parent.width
            height: visible ? minted.implicitHeight + 24 : 0
            radius: 10
            color: Ko.alpha(Ko.success, 0.10)
            border.color: Ko.alpha(Ko.success, 0.35)
            border.width: 1
            Column {
                id: minted
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10
                Item {
                    width: parent.width
                    height: 24
                    CasoruIcon {
                        id: check
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/check_circle.svg"
                        size: 20
                        color: Ko.success
                    }
                    Text {
                        anchors.left: check.right
                        anchors.leftMargin: 8
                        anchors.right: closeMark.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "New Hub token — copy it now"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.Bold
                    }
                    CasoruIconButton {
                        id: closeMark
                        objectName: "hubTokenMintedClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        icon: "assets/icons/ui/close.svg"
                        tooltip: "Close"
                        action: function () { st.closeMinted() }
                    }
                }
                Body {
                    color: Ko.danger
                    text: "This is shown ONCE. Copy it now — you won't be able to see it again."
                }
                Rectangle {
                    width: parent.width
                    height: 40
                    radius: 8
                    color: Ko.surface
                    border.color: Ko.border
                    border.width: 1
                    clip: true
                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 8
                        contentWidth: tokenText.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        TextEdit {
                            id: tokenText
                            objectName: "hubTokenValue"
                            height: parent.height
                            verticalAlignment: TextEdit.AlignVCenter
                            readOnly: true
                            // Not selectable: on X11 a mouse selection is handed to every
                            // window as the primary selection. "Copy token" is the way out.
                            selectByMouse: false
                            textFormat: TextEdit.PlainText
                            text: st.mintedToken
                            color: Ko.text
                            font.family: "monospace"
                            font.pixelSize: 13
                        }
                    }
                }
                CasoruButton {
                    objectName: "hubTokenCopy"
                    label: "Copy token"
                    variant: "ghost"
                    size: "sm"
                    icon: "assets/icons/ui/copy.svg"
                    action: function () { st.copyToken() }
                }
                Text {
                    text: "Then, on your Hub:"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
                Step { number: 1; text: "Set the environment variable CASORU_HUB_DEVICE_TOKEN to this value." }
                Step { number: 2; text: "Restart the Hub service so it picks up the token." }
                Step { number: 3; text: "The Hub now connects with its own token — no account password needed." }
            }
        }

        Text {
            visible: st.hasHost && st.hasTokens
            text: "Active tokens"
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        Repeater {
            model: st.hasHost ? st.tokens : null
            delegate: Rectangle {
                id: tokenRow
                required property int index
                required property string sessionId
                required property string title
                required property string expires
                required property bool revoking
                objectName: "hubTokenRow:" + index
                width: column.width
                height: 52
                radius: 10
                color: "transparent"
                border.color: Ko.border
                border.width: 1
                CasoruIcon {
                    id: rowKey
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    source: "assets/icons/ui/key.svg"
                    size: 18
                    color: Ko.textMuted
                }
                Column {
                    anchors.left: rowKey.right
                    anchors.leftMargin: 10
                    anchors.right: revokeEnd.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "hubTokenTitle"
                        width: parent.width
                        text: tokenRow.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "hubTokenExpires"
                        visible: tokenRow.expires !== ""
                        text: tokenRow.expires
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                    }
                }
                Item {
                    id: revokeEnd
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: revokeText.implicitWidth + 16
                    height: 32
                    CasoruSpinner {
                        anchors.centerIn: parent
                        visible: tokenRow.revoking
                        size: 16
                    }
                    Text {
                        id: revokeText
                        objectName: "hubTokenRevoke"
                        anchors.centerIn: parent
                        visible: !tokenRow.revoking
                        text: "Revoke"
                        textFormat: Text.PlainText
                        color: Ko.danger
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    CasoruTap {
                        enabled: !tokenRow.revoking
                        onTapped: root.confirmRevoke(tokenRow.sessionId)
                    }
                }
            }
        }
        Body {
            objectName: "hubTokenEmpty"
            visible: st.showEmpty
            color: Ko.textMuted
            text: "No device token yet — this Hub is using your account."
        }
        CasoruButton {
            objectName: "hubTokenCreate"
            visible: st.hasHost
            label: st.createLabel
            size: "sm"
            loading: st.minting
            icon: st.hasTokens ? "assets/icons/ui/refresh.svg" : "assets/icons/ui/add.svg"
            action: function () { st.mint() }
        }
        Body {
            visible: st.hasHost && st.hasTokens
            color: Ko.textMuted
            font.pixelSize: 12
            text: "Creating a new token replaces the Hub's current one."
        }
        Rectangle {
            objectName: "hubTokenError"
            visible: st.error !== ""
            width: parent.width
            height: visible ? errorText.implicitHeight + 24 : 0
            radius: 10
            color: Ko.alpha(Ko.danger, 0.10)
            border.color: Ko.alpha(Ko.danger, 0.35)
            border.width: 1
            Body {
                id: errorText
                objectName: "hubTokenErrorText"
                x: 12
                y: 12
                width: parent.width - 24
                color: Ko.danger
                text: st.error
            }
        }
    }
}
