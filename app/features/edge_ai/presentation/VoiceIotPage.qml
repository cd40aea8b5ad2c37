import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// Switching devices by voice: the heard sentence, the microphone button and
// the last answer.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "VoiceIotPage"

    VoiceIotPageState {
        id: st
    }

    component Glyph: Text {
        property real size: 22
        textFormat: Text.PlainText
        font.family: "Material Icons"
        font.pixelSize: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: "Voice Control"
        currentRoute: "/dashboard/voice-control"
        body: Item {
            id: page
            Column {
                id: column
                anchors.fill: parent
                anchors.margins: 24
                spacing: 28

                Item {
                    width: 1
                    height: 12
                }

                Text {
                    objectName: "voiceHeard"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: st.heard === "" ? "\u2026" : st.heard
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.headingFont
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                }

                Item {
                    id: mic
                    objectName: "voiceMic"
                    readonly property color tint: st.listening ? Ko.danger : Ko.primary
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 120
                    Rectangle {
                        anchors.centerIn: parent
                        width: 152
                        height: 152
                        radius: 76
                        color: Ko.alpha(mic.tint, 0.14)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 60
                        color: micTap.pressed && !st.busy ? Qt.darker(mic.tint, 1.1) : mic.tint
                        opacity: st.busy ? 0.7 : 1
                    }
                    Glyph {
                        objectName: "voiceMicGlyph"
                        anchors.centerIn: parent
                        size: 52
                        text: st.micGlyph
                        color: Ko.onPrimary
                    }
                    CasoruTap {
                        id: micTap
                        enabled: !st.busy
                        onTapped: st.toggleListen()
                    }
                }

                Text {
                    objectName: "voiceStatus"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: st.statusText
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }

                CasoruTextField {
                    id: typed
                    objectName: "voiceTyped"
                    visible: st.typingOffered
                    width: Math.min(parent.width, 560)
                    anchors.horizontalCenter: parent.horizontalCenter
                    hint: "Type a command, e.g. turn off the desk lamp"
                    submitAction: function () {
                        const said = typed.text;
                        typed.text = "";
                        st.submitTyped(said);
                    }
                }
            }

            Rectangle {
                objectName: "voiceReplyCard"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 24
                height: replyText.implicitHeight + 36
                radius: Ko.s.cardRadius
                color: Ko.s.glass ? Ko.glass : Ko.surfaceAlt
                border.color: Ko.border
                border.width: Ko.s.borderWidth
                Text {
                    id: replyText
                    objectName: "voiceReply"
                    anchors.fill: parent
                    anchors.margins: 18
                    text: st.reply
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 16
                }
            }
        }
    }
}
