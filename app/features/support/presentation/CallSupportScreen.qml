pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// A voice exchange with the support assistant, shown as a call: hold the
// big button to talk, let go to send; the hang-up button ends the call.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "CallSupportScreen"
    color: Ko.bg
    focus: true

    CallSupportScreenState { id: st }
    Component.onCompleted: st.start()

    Keys.onEscapePressed: st.leave()

    Column {
        id: top
        x: 20
        y: 16
        width: parent.width - 40
        spacing: 14

        Row {
            width: parent.width
            height: 40
            spacing: 10
            CasoruIconButton {
                objectName: "callSupportBack"
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/arrow_back.svg"
                tooltip: "Back"
                action: function () { st.leave() }
            }
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "support_agent"
                size: 26
                color: Ko.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "CaSORU Support"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Item {
                width: parent.width - x - timeLabel.width - chip.width - 20
                height: 1
            }
            Text {
                id: timeLabel
                objectName: "callSupportTime"
                anchors.verticalCenter: parent.verticalCenter
                visible: !st.connecting
                width: visible ? implicitWidth : 0
                text: st.timeText
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            Rectangle {
                id: chip
                objectName: "callSupportLanguage"
                anchors.verticalCenter: parent.verticalCenter
                visible: st.language !== ""
                width: visible ? chipText.implicitWidth + 16 : 0
                height: 22
                radius: 10
                color: Ko.surfaceAlt
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: st.language
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 11
                }
            }
        }

        Row {
            spacing: 8
            height: 22
            CasoruSpinner {
                anchors.verticalCenter: parent.verticalCenter
                visible: st.connecting
                size: 16
                strokeWidth: 2
            }
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !st.connecting
                name: st.talking ? "mic" : st.busy ? "graphic_eq" : "check_circle"
                size: 18
                color: Ko.primary
            }
            Text {
                objectName: "callSupportStatus"
                anchors.verticalCenter: parent.verticalCenter
                text: st.status
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
    }

    ListView {
        id: transcript
        objectName: "callSupportTranscript"
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.bottom: controls.top
        anchors.bottomMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        spacing: 8
        model: st.lines
        delegate: Item {
            id: line
            required property string text
            required property bool isUser
            width: ListView.view.width
            height: lineBubble.height
            Rectangle {
                id: lineBubble
                objectName: "callSupportLine"
                x: line.isUser ? line.width - width : 0
                width: Math.min(line.width * 0.78, lineText.implicitWidth + 28)
                height: lineText.implicitHeight + 20
                radius: 14
                color: line.isUser ? Ko.primary : Ko.surface
                border.color: line.isUser ? "transparent" : Ko.border
                border.width: line.isUser ? 0 : 1
                Text {
                    id: lineText
                    x: 14
                    y: 10
                    width: Math.min(implicitWidth, line.width * 0.78 - 28)
                    text: line.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: line.isUser ? "white" : Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
            }
        }
    }

    Column {
        id: controls
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width
        spacing: 14
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 72
            Rectangle {
                id: talkButton
                objectName: "callSupportTalk"
                width: 88
                height: 88
                radius: 44
                color: st.talking ? "#e53935" : Ko.primary
                opacity: st.connecting || st.busy ? 0.6 : 1
                MaterialIcon {
                    anchors.centerIn: parent
                    name: st.talking ? "mic" : "mic_none"
                    size: 38
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: st.pressTalk()
                    onReleased: st.releaseTalk()
                    onCanceled: st.releaseTalk()
                }
            }
            Rectangle {
                objectName: "callSupportHangUp"
                anchors.verticalCenter: talkButton.verticalCenter
                width: 64
                height: 64
                radius: 32
                color: "#e53935"
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "call_end"
                    size: 30
                    color: "white"
                }
                CasoruTap {
                    onTapped: st.hangUp()
                }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Hold the mic to talk • Speak any language"
            textFormat: Text.PlainText
            color: Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
    }
}
