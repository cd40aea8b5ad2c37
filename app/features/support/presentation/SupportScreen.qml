pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// "Help & Support": a chat with the support assistant, typed or as voice
// messages, and the way to a support call.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "SupportScreen"

    SupportScreenState {
        id: st
        // qmllint: Qt.callLater is a function; this qmllint types it as a value.
        onScrollToEndRequested: Qt.callLater(root.scrollToEnd) // qmllint disable type
    }

    function scrollToEnd() {
        if (!messages.visible)
            return
        scrollAnimation.to = Math.max(0, messages.contentHeight - messages.height)
        scrollAnimation.restart()
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Support"
        currentRoute: "/dashboard/support"
        actions: [
            // An agent who asks for the access code names this place: the
            // code is one tap from the chat with them.
            CasoruIconButton {
                objectName: "supportCodeAction"
                icon: "assets/icons/shield.svg"
                tooltip: "Support access code"
                action: function () { st.openAccessCode() }
            },
            CasoruIconButton {
                objectName: "callSupportAction"
                icon: "assets/icons/call.svg"
                tooltip: "Call support"
                action: function () { st.openCall() }
            }
        ]
        body: Item {
            property Flickable flickable: messages

            Text {
                objectName: "supportWelcome"
                visible: st.entries.count === 0
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -input.height / 2
                width: Math.min(parent.width - 64, 520)
                horizontalAlignment: Text.AlignHCenter
                text: "Hi! I'm CaSORU Support. Tell me what's not working — for example \"my plug won't connect\" — and I'll help you troubleshoot. You can type, or tap the mic to send a voice message."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.4
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 15
            }

            ListView {
                id: messages
                objectName: "supportMessages"
                visible: st.entries.count > 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: input.top
                anchors.margins: 16
                clip: true
                spacing: 4
                model: st.entries
                delegate: Item {
                    id: entry
                    required property int index
                    required property string text
                    required property bool isUser
                    required property bool isVoice
                    required property bool hasAudio
                    width: ListView.view.width
                    height: isVoice ? voiceBubble.height : textBubble.height
                    CasoruChatBubble {
                        id: textBubble
                        objectName: "supportEntry"
                        visible: !entry.isVoice
                        width: entry.width
                        text: entry.isVoice ? "" : entry.text
                        mine: entry.isUser
                    }
                    SupportVoiceBubble {
                        id: voiceBubble
                        objectName: "supportVoiceEntry"
                        visible: entry.isVoice
                        width: entry.width
                        text: entry.text
                        mine: entry.isUser
                        hasAudio: entry.hasAudio
                        onPlayRequested: st.play(entry.index)
                    }
                }
                footer: Item {
                    width: messages.width
                    height: st.sending ? 40 : 0
                    CasoruSpinner {
                        objectName: "supportResponding"
                        visible: st.sending
                        anchors.verticalCenter: parent.verticalCenter
                        size: 22
                    }
                }
                NumberAnimation {
                    id: scrollAnimation
                    target: messages
                    property: "contentY"
                    duration: 200
                    easing.type: Easing.OutCubic
                }
            }

            Rectangle {
                id: input
                objectName: "supportInputBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: inputColumn.height + 20
                color: Ko.surface
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Ko.border
                }
                Column {
                    id: inputColumn
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 6
                    Row {
                        objectName: "supportRecordingLine"
                        visible: st.recording
                        spacing: 8
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: Ko.danger
                        }
                        Text {
                            text: "Recording… tap send to finish"
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        CasoruIconButton {
                            id: micButton
                            objectName: "supportMicButton"
                            anchors.bottom: parent.bottom
                            visible: !st.canSend
                            enabled: !st.sending
                            opacity: enabled ? 1 : 0.5
                            icon: st.recording ? "assets/icons/ui/forward.svg" : "assets/icons/mic.svg"
                            iconColor: st.recording ? Ko.danger : Ko.text
                            highlighted: st.recording
                            tooltip: st.recording ? "Send voice message" : "Record voice message"
                            action: function () { st.toggleVoice() }
                        }
                        CasoruTextField {
                            id: field
                            objectName: "supportInput"
                            width: parent.width - (micButton.visible ? micButton.width + 8 : 0)
                                   - (sendSlot.visible ? sendSlot.width + 8 : 0)
                            hint: st.recording ? "Recording a voice message…" : "Type your message…"
                            enabled: !st.recording
                            maxLines: 5
                            growWithText: true
                            text: st.input
                            changeAction: function (value) { st.input = value }
                        }
                        Item {
                            id: sendSlot
                            anchors.bottom: parent.bottom
                            visible: st.canSend
                            width: 44
                            height: 44
                            CasoruSpinner {
                                objectName: "supportSendSpinner"
                                anchors.centerIn: parent
                                visible: st.sending
                                size: 22
                            }
                            CasoruIconButton {
                                objectName: "supportSendButton"
                                anchors.fill: parent
                                visible: !st.sending
                                icon: "assets/icons/ui/forward.svg"
                                iconColor: Ko.primary
                                highlighted: true
                                tooltip: "Send"
                                action: function () { st.send() }
                            }
                        }
                    }
                }
            }
        }
    }
}
