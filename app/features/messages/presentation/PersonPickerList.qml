pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The people of the new-conversation and new-call dialogs: the listed
// connections under "Connections" with their count, then the listed
// contacts under "Contacts". With `calls`, every row carries a voice and a
// video call button instead of opening on a tap.
Flickable {
    id: list
    required property NewConversationDialogState dialogState
    property bool calls: false

    objectName: "personPickerList"
    clip: true
    contentHeight: body.height
    boundsBehavior: Flickable.StopAtBounds

    component CallButtons: Row {
        id: buttons
        property string voiceTip: "Voice call"
        property string videoTip: "Video call"
        property bool dimmed: false
        signal call(bool video)
        spacing: 2
        Repeater {
            model: [{
                    "video": false,
                    "icon": "call"
                }, {
                    "video": true,
                    "icon": "videocam"
                }]
            delegate: ToolButton {
                id: callButton
                required property var modelData
                objectName: callButton.modelData.video ? "videoCallButton" : "voiceCallButton"
                width: 38
                height: 38
                ToolTip.visible: hovered
                ToolTip.text: callButton.modelData.video ? buttons.videoTip : buttons.voiceTip
                ToolTip.delay: 500
                contentItem: MaterialIcon {
                    name: callButton.modelData.icon
                    size: 20
                    color: buttons.dimmed ? Ko.textMuted : Ko.primary
                }
                onClicked: buttons.call(callButton.modelData.video)
            }
        }
    }

    Column {
        id: body
        width: list.width
        spacing: 4

        Item {
            width: parent.width
            height: 30
            visible: list.dialogState.connectionRows.length > 0
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Connections"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            Text {
                objectName: "connectionsCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: String(list.dialogState.connectionRows.length)
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
        }
        Text {
            objectName: "noMatchingConnections"
            width: parent.width
            visible: list.dialogState.connectionRows.length === 0
            height: visible ? 40 : 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "No matching connections."
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
        Repeater {
            model: list.dialogState.connectionRows
            delegate: Rectangle {
                id: person
                required property var modelData
                required property int index
                objectName: "connectionRow:" + index
                width: body.width
                height: 60
                radius: Ko.s.cardRadius
                color: Ko.surfaceAlt
                TapHandler {
                    enabled: !list.calls
                    onTapped: list.dialogState.selectConnectionAt(person.index)
                }
                CasoruAvatar {
                    id: personAvatar
                    x: 10
                    size: 40
                    anchors.verticalCenter: parent.verticalCenter
                    initials: person.modelData.initial
                }
                Column {
                    anchors.left: personAvatar.right
                    anchors.leftMargin: 10
                    anchors.right: personTrailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "personLabel"
                        width: parent.width
                        text: person.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: [person.modelData.email, person.modelData.status].filter(function (s) {
                                return s !== "";
                            }).join(" ")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
                Item {
                    id: personTrailing
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: list.calls ? personCalls.width : 24
                    height: 38
                    MaterialIcon {
                        visible: !list.calls
                        anchors.centerIn: parent
                        name: "chevron_right"
                        size: 22
                        color: Ko.textMuted
                    }
                    CallButtons {
                        id: personCalls
                        visible: list.calls
                        onCall: function (video) {
                            list.dialogState.callConnectionAt(person.index, video);
                        }
                    }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Ko.border
            visible: list.dialogState.contactRows.length > 0
        }
        Text {
            objectName: "contactsHeading"
            visible: list.dialogState.contactRows.length > 0
            height: visible ? 30 : 0
            verticalAlignment: Text.AlignVCenter
            text: "Contacts"
            textFormat: Text.PlainText
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        Repeater {
            model: list.dialogState.contactRows
            delegate: Item {
                id: contact
                required property var modelData
                required property int index
                objectName: "contactRow:" + index
                width: body.width
                height: 56
                TapHandler {
                    enabled: !list.calls
                    onTapped: list.dialogState.selectContactAt(contact.index)
                }
                CasoruAvatar {
                    id: contactAvatar
                    x: 10
                    size: 36
                    anchors.verticalCenter: parent.verticalCenter
                    initials: contact.modelData.initial
                }
                Column {
                    anchors.left: contactAvatar.right
                    anchors.leftMargin: 10
                    anchors.right: contactTrailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "contactLabel"
                        width: parent.width
                        text: contact.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                    Text {
                        objectName: "contactSubtitle"
                        width: parent.width
                        visible: text !== ""
                        text: list.calls ? contact.modelData.callSubtitle : contact.modelData.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
                Item {
                    id: contactTrailing
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: list.calls ? contactCalls.width : 24
                    height: 38
                    MaterialIcon {
                        visible: !list.calls
                        anchors.centerIn: parent
                        name: "chevron_right"
                        size: 22
                        color: Ko.textMuted
                    }
                    CallButtons {
                        id: contactCalls
                        visible: list.calls
                        voiceTip: contact.modelData.voiceTip
                        videoTip: contact.modelData.videoTip
                        dimmed: !contact.modelData.connected
                        onCall: function (video) {
                            list.dialogState.callContactAt(contact.index, video);
                        }
                    }
                }
            }
        }
    }
}
