pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The dashboard's small assistant chat: suggestions or the conversation,
// and a line to ask from. Until the user has a provider that can answer it
// invites them to connect one.
KoSurface {
    id: card
    readonly property alias chatState: st
    objectName: "koDashboardAiChat"
    implicitWidth: 480
    padding: 14

    DashboardAiChatState {
        id: st
        onScrollToEndRequested: scrollLater.restart()
    }
    Component.onCompleted: st.refreshConfig()

    // After the next frame, so the new bubble has its height.
    Timer {
        id: scrollLater
        interval: 16
        onTriggered: {
            if (!bubbles.visible)
                return;
            scrollAnim.from = bubbles.contentY;
            scrollAnim.to = Math.max(0, bubbles.contentHeight - bubbles.height);
            scrollAnim.restart();
        }
    }
    NumberAnimation {
        id: scrollAnim
        target: bubbles
        property: "contentY"
        duration: 220
        easing.type: Easing.OutCubic
    }

    Column {
        width: card.width - 2 * card.padding
        spacing: 12

        Item {
            width: parent.width
            height: 40
            CasoruGradientRect {
                id: badge
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
                radius: 18
                colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                begin: Qt.point(-1, -1)
                end: Qt.point(1, 1)
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "auto_awesome"
                    size: 20
                    color: "white"
                }
            }
            Column {
                anchors.left: badge.right
                anchors.leftMargin: 10
                anchors.right: providerButton.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "aiChatTitle"
                    width: parent.width
                    text: "Ask CaSORU AI"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    width: parent.width
                    text: "Your home assistant"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
            CasoruIconButton {
                id: providerButton
                objectName: "aiChatProvider"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/tune.svg"
                tooltip: "Choose AI provider"
                action: function () {
                    st.openProviderSetup();
                }
            }
        }

        // The conversation.
        ListView {
            id: bubbles
            objectName: "aiChatMessages"
            visible: st.messageCount > 0
            width: parent.width
            height: visible ? Math.max(56, Math.min(190, contentHeight)) : 0
            clip: true
            spacing: 8
            model: st.messages
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: row
                required property int index
                required property bool fromUser
                required property string text
                required property string via
                objectName: "aiBubble:" + index
                width: bubbles.width
                height: bubble.height
                Rectangle {
                    id: bubble
                    readonly property real maxWidth: Math.min(280, row.width * 0.85)
                    anchors.right: row.fromUser ? parent.right : undefined
                    anchors.left: row.fromUser ? undefined : parent.left
                    width: Math.min(maxWidth, Math.max(bubbleText.implicitWidth, viaText.visible ? viaText.implicitWidth : 0) + 24)
                    height: bubbleColumn.implicitHeight + 16
                    radius: 14
                    color: row.fromUser ? Ko.primary : Ko.surfaceAlt
                    // The corner toward the speaker is sharper.
                    Rectangle {
                        width: 14
                        height: 14
                        radius: 4
                        color: bubble.color
                        anchors.bottom: parent.bottom
                        anchors.right: row.fromUser ? parent.right : undefined
                        anchors.left: row.fromUser ? undefined : parent.left
                    }
                    Column {
                        id: bubbleColumn
                        x: 12
                        y: 8
                        width: bubble.width - 24
                        spacing: 2
                        Text {
                            id: bubbleText
                            objectName: "aiBubbleText"
                            width: Math.min(implicitWidth, parent.width)
                            text: row.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: row.fromUser ? "white" : Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                        Text {
                            id: viaText
                            objectName: "aiBubbleVia"
                            visible: !row.fromUser && row.via !== ""
                            width: Math.min(implicitWidth, parent.width)
                            text: "via " + row.via
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 11
                            font.italic: true
                        }
                    }
                    TapHandler {
                        enabled: !row.fromUser
                        onLongPressed: Moderation.showReportSheet(bubble, row.text, "ai")
                    }
                }
            }
        }

        // Suggestions, while the provider can answer.
        Flow {
            objectName: "aiChatSuggestions"
            visible: st.messageCount === 0 && st.providerReady
            width: parent.width
            spacing: 8
            Repeater {
                model: ["Turn on the living room", "Turn everything off", "Is the kitchen plug on?"]
                delegate: CasoruChip {
                    required property string modelData
                    required property int index
                    objectName: "aiSuggestion:" + index
                    label: modelData
                    opacity: st.sending ? 0.5 : 1
                    action: st.sending ? null : function () {
                        st.send(modelData);
                    }
                }
            }
        }

        // The invitation to connect a provider.
        Column {
            objectName: "aiChatSetup"
            visible: st.messageCount === 0 && !st.providerReady
            width: parent.width
            spacing: 10
            Text {
                objectName: "aiChatSetupText"
                width: parent.width
                text: "Connect an AI provider to start chatting. Use the free CaSORU AI or bring your own key (OpenAI, Claude, Gemini, DeepSeek, or a local server)."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            CasoruChip {
                objectName: "aiChatConnect"
                label: "Connect AI provider"
                selected: true
                icon: "assets/icons/ui/sparkle.svg"
                action: function () {
                    st.openProviderSetup();
                }
            }
        }

        Item {
            width: parent.width
            height: 46
            CasoruTextField {
                id: field
                objectName: "aiChatInput"
                anchors.left: parent.left
                anchors.right: sendButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                hint: st.hint
                text: st.input
                changeAction: function (t) {
                    st.input = t;
                }
                submitAction: function () {
                    st.send();
                }
            }
            Rectangle {
                id: sendButton
                objectName: "aiChatSend"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                height: 46
                radius: Ko.s.controlRadius
                color: sendTap.pressed ? Ko.primaryStrong : Ko.primary
                MaterialIcon {
                    anchors.centerIn: parent
                    visible: !st.sending
                    name: "send"
                    size: 20
                    color: "white"
                }
                CasoruSpinner {
                    objectName: "aiChatSending"
                    anchors.centerIn: parent
                    visible: st.sending
                    size: 18
                    color: "white"
                }
                CasoruTap {
                    id: sendTap
                    enabled: !st.sending
                    onTapped: st.send()
                }
            }
        }
    }
}
