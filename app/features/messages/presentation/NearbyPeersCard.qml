pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The people the local network offers while the application runs without
// the internet: call them or write to them over the LAN. Takes no room
// while the local-network mode is off.
Item {
    id: card
    required property UnifiedMessagesScreenState st
    objectName: "nearbyPeersCard"
    visible: st.lanActive
    implicitHeight: visible ? box.height + 12 : 0

    Rectangle {
        id: box
        x: 12
        y: 8
        width: card.width - 24
        height: inner.height + 20
        radius: 12
        color: Ko.surface
        border.color: Ko.border
        border.width: 1
        Column {
            id: inner
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 6
            Row {
                spacing: 6
                MaterialIcon {
                    name: "wifi"
                    size: 16
                    color: Ko.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Nearby (offline)"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "· no internet needed"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Text {
                objectName: "nearbySearching"
                visible: card.st.lanPeers.length === 0
                text: "Searching the local network…"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
            Repeater {
                model: card.st.lanPeers
                delegate: Item {
                    id: peerRow
                    required property var modelData
                    required property int index
                    objectName: "nearbyPeer:" + index
                    width: inner.width
                    height: 44
                    TapHandler {
                        onTapped: card.st.openLanChat(peerRow.modelData.userId, peerRow.modelData.name)
                    }
                    CasoruAvatar {
                        id: peerAvatar
                        size: 36
                        initials: card.st.initialOf(peerRow.modelData.name)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        anchors.left: peerAvatar.right
                        anchors.leftMargin: 10
                        anchors.right: buttons.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            objectName: "nearbyPeerName"
                            width: parent.width
                            text: peerRow.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                        Text {
                            text: "On this network"
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 11
                        }
                    }
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: [{
                                    "tip": "Voice call",
                                    "icon": "call",
                                    "size": 20
                                }, {
                                    "tip": "Video call",
                                    "icon": "videocam",
                                    "size": 20
                                }, {
                                    "tip": "Message",
                                    "icon": "message",
                                    "size": 18
                                }]
                            delegate: ToolButton {
                                id: peerAction
                                required property var modelData
                                objectName: "nearby:" + peerAction.modelData.tip
                                width: 36
                                height: 36
                                ToolTip.visible: hovered
                                ToolTip.text: peerAction.modelData.tip
                                ToolTip.delay: 500
                                contentItem: MaterialIcon {
                                    name: peerAction.modelData.icon
                                    size: peerAction.modelData.size
                                    color: Ko.primary
                                }
                                onClicked: {
                                    if (peerAction.modelData.tip === "Message")
                                        card.st.openLanChat(peerRow.modelData.userId, peerRow.modelData.name);
                                    else
                                        card.st.startCall(peerRow.modelData.userId, peerAction.modelData.tip === "Video call");
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
