pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// One AI chat room (or a new chat): typed and spoken turns with the
// assistant, its answers as text or voice, the hands-free overlay and the
// chat history one tap away.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "AiChatRoomScreen"

    AiChatRoomScreenState {
        id: st
        // qmllint: Qt.callLater is a function; this qmllint types it as a value.
        onScrollToEndRequested: Qt.callLater(root.scrollToEnd) // qmllint disable type
    }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    function endY(view) {
        return Math.max(view.originY - view.topMargin,
                        view.originY + view.contentHeight + view.bottomMargin - view.height)
    }
    function scrollToEnd() {
        if (!messages.visible)
            return
        scrollAnimation.stop()
        scrollAnimation.to = root.endY(messages)
        scrollAnimation.start()
    }
    NumberAnimation {
        id: scrollAnimation
        target: messages
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
        // The list builds its rows lazily, so its height is an estimate
        // until the end is in view: settle where the end is now.
        onFinished: messages.contentY = root.endY(messages)
    }

    component SmallTextButton: Item {
        id: tb
        property string label: ""
        property string glyph: ""
        property string iconSource: ""
        property var action: null
        implicitWidth: tbRow.implicitWidth + 16
        implicitHeight: 32
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: tbTap.containsMouse ? Ko.alpha(Ko.primary, 0.10) : "transparent"
        }
        Row {
            id: tbRow
            anchors.centerIn: parent
            spacing: 6
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: tb.glyph !== ""
                name: tb.glyph
                size: 18
                color: Ko.primary
            }
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: tb.iconSource !== ""
                source: tb.iconSource
                size: 18
                color: Ko.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tb.label
                textFormat: Text.PlainText
                color: Ko.primary
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: tbTap
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            // qmllint: a callback the user of this item hands in: a function, or null.
            onClicked: if (typeof tb.action === "function") tb.action() // qmllint disable type
        }
    }

    component AudioBubble: Item {
        id: ab
        property bool mine: false
        property string text: ""
        property bool pending: false
        property bool playing: false
        property real maxWidth: 320
        signal playRequested()
        signal stopRequested()
        readonly property bool showTranscript: text !== "" && !pending
        height: abBox.height + 8
        Item {
            id: abBox
            y: 4
            x: ab.mine ? ab.width - width : 0
            width: Math.min(ab.maxWidth, Math.max(abRow.implicitWidth, abLines.implicitWidth) + 24)
            height: abLines.implicitHeight + 20
            CasoruGradientRect {
                anchors.fill: parent
                radius: 16
                colors: ab.mine ? [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd] : [Ko.surfaceAlt]
                begin: Qt.point(-1, -1)
                end: Qt.point(1, 1)
                borderColor: ab.mine ? "transparent" : Ko.border
                borderWidth: ab.mine ? 0 : Ko.s.borderWidth
            }
            Column {
                id: abLines
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 4
                Row {
                    id: abRow
                    spacing: 8
                    CasoruIconButton {
                        objectName: ab.playing ? "audioStop" : "audioPlay"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        icon: ab.playing ? "assets/icons/ui/stop.svg" : "assets/icons/ui/play.svg"
                        iconColor: Ko.primary
                        tooltip: ab.playing ? "Stop" : "Play"
                        action: function () {
                            if (ab.playing)
                                ab.stopRequested()
                            else
                                ab.playRequested()
                        }
                    }
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/music_note.svg"
                        size: 16
                        color: ab.mine ? Ko.onPrimary : Ko.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Audio message"
                        textFormat: Text.PlainText
                        color: ab.mine ? Ko.onPrimary : Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
                Text {
                    objectName: "audioTranscript"
                    visible: ab.showTranscript
                    width: Math.min(implicitWidth, ab.maxWidth - 24)
                    text: "Transcript: " + ab.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: ab.mine ? Ko.onPrimary : Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "audioProcessing"
                    visible: ab.pending
                    text: "Processing..."
                    textFormat: Text.PlainText
                    color: ab.mine ? Ko.onPrimary : Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.italic: true
                }
            }
        }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/ai-room"
        showBack: st.openedOnRoom
        hideBottomNav: st.openedOnRoom
        actions: [
            CasoruIconButton {
                objectName: "newChatAction"
                icon: "assets/icons/ui/edit.svg"
                tooltip: "New chat"
                action: function () { st.newChat() }
            }
        ]
        body: Item {
            id: page
            property Flickable flickable: messages

            Row {
                id: toolbar
                objectName: "aiRoomToolbar"
                anchors.right: parent.right
                anchors.rightMargin: 8
                y: 4
                height: 36
                spacing: 4
                SmallTextButton {
                    objectName: "aiRoomTalk"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Talk"
                    glyph: "graphic_eq"
                    action: function () { VoiceChatOverlay.show(root, st.showsRoom ? st.shownRoomId : undefined) }
                }
                SmallTextButton {
                    objectName: "aiRoomHistory"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "History"
                    iconSource: "assets/icons/ui/history.svg"
                    action: function () { st.openHistory() }
                }
            }

            KoConnectionBanner {
                id: banner
                anchors.top: toolbar.bottom
                anchors.topMargin: 4
                width: parent.width
            }

            Item {
                id: content
                anchors.top: banner.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: busyRow.top

                AiChatLoadingSkeleton {
                    anchors.fill: parent
                    visible: st.loading
                }

                ListView {
                    id: messages
                    objectName: "aiRoomMessages"
                    anchors.fill: parent
                    visible: !st.loading && st.messages.count > 0
                    clip: true
                    topMargin: 16
                    bottomMargin: 16
                    leftMargin: 16
                    rightMargin: 16
                    spacing: 2
                    boundsBehavior: Flickable.StopAtBounds
                    model: st.messages
                    // Where the end was when the list last rested there.
                    property real settledEnd: -1
                    onContentYChanged: {
                        const end = root.endY(messages)
                        if (Math.abs(end - contentY) < 1)
                            settledEnd = end
                        st.scrolled(end, contentY)
                    }
                    // The user's own scrolling wins over following the end.
                    onMovementStarted: scrollAnimation.stop()
                    // Rows are measured as they are built: a list resting at
                    // its end (or on its way there) stays with it as it grows.
                    onContentHeightChanged: {
                        if (!dragging && (scrollAnimation.running || Math.abs(contentY - settledEnd) < 1))
                            // qmllint: Qt.callLater is a function; this qmllint types it as a value.
                            Qt.callLater(root.scrollToEnd) // qmllint disable type
                    }
                    delegate: Column {
                        id: row
                        required property int index
                        required property bool mine
                        required property string text
                        required property bool hasAudio
                        required property bool pending
                        required property string via
                        required property string key
                        readonly property bool audio: hasAudio || pending
                        objectName: "aiMessage:" + index
                        width: ListView.view.width - 32
                        CasoruChatBubble {
                            objectName: "aiTextBubble"
                            visible: !row.audio
                            width: row.width
                            text: row.audio ? "" : row.text
                            mine: row.mine
                        }
                        AudioBubble {
                            objectName: "aiAudioBubble"
                            visible: row.audio
                            width: row.width
                            maxWidth: root.width * 0.75
                            mine: row.mine
                            text: row.text
                            pending: row.pending
                            playing: st.playingKey === row.key
                            onPlayRequested: st.play(row.index)
                            onStopRequested: st.stopAudio()
                        }
                        Text {
                            objectName: "aiMessageVia"
                            visible: !row.mine && row.via !== ""
                            x: 6
                            text: "via " + row.via
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 11
                            font.italic: true
                            bottomPadding: 6
                        }
                    }
                }

                AssistantScrollable {
                    flickable: messages
                }

                Flickable {
                    id: hero
                    objectName: "aiRoomHero"
                    anchors.fill: parent
                    visible: !st.loading && st.messages.count === 0
                    contentHeight: Math.max(height, heroColumn.implicitHeight + 48)
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Column {
                        id: heroColumn
                        width: Math.min(hero.width - 48, 520)
                        x: (hero.width - width) / 2
                        y: Math.max(24, (hero.contentHeight - implicitHeight) / 2)
                        spacing: 10
                        CasoruGradientRect {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72
                            height: 72
                            radius: 36
                            colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                            begin: Qt.point(-1, -1)
                            end: Qt.point(1, 1)
                            CasoruIcon {
                                anchors.centerIn: parent
                                source: "assets/icons/ui/sparkle.svg"
                                size: 34
                                color: "white"
                            }
                        }
                        Item { width: 1; height: 4 }
                        Text {
                            objectName: "aiRoomHeroTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Ask CaSORU AI"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.headingFont
                            font.pixelSize: 22
                            font.weight: Font.Bold
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Your home assistant"
                            textFormat: Text.PlainText
                            color: Ko.textMuted
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                        }
                        Item { width: 1; height: 8 }
                        Flow {
                            id: chips
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: ["Turn on the living room", "Turn everything off", "Is the kitchen plug on?"]
                                delegate: CasoruChip {
                                    required property string modelData
                                    required property int index
                                    objectName: "aiRoomChip:" + index
                                    label: modelData
                                    opacity: st.sending ? 0.5 : 1
                                    action: st.sending ? null : function () { st.sendSuggestion(modelData) }
                                }
                            }
                        }
                    }
                }
            }

            Row {
                id: busyRow
                objectName: "aiRoomBusy"
                anchors.bottom: inputBar.top
                anchors.horizontalCenter: parent.horizontalCenter
                visible: st.busyText !== ""
                height: visible ? 48 : 0
                spacing: 8
                CasoruAiPulse {
                    anchors.verticalCenter: parent.verticalCenter
                    role: "sender"
                    size: 40
                    backdrop: Ko.dark ? "transparent" : "#0B1220"
                    running: busyRow.visible
                }
                Text {
                    objectName: "aiRoomBusyText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.busyText
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }

            Rectangle {
                id: inputBar
                objectName: "aiRoomInputBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: inputRow.height + 20
                color: Ko.surface
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Ko.border
                }
                Row {
                    id: inputRow
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    CasoruTextField {
                        id: field
                        objectName: "aiRoomInput"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 56
                        hint: st.hint
                        readOnly: st.recording
                        text: st.input
                        changeAction: function (value) { st.input = value }
                        submitAction: function () { st.send() }
                    }
                    Item {
                        width: 48
                        height: 48
                        anchors.verticalCenter: parent.verticalCenter
                        CasoruIconButton {
                            objectName: "aiRoomSend"
                            anchors.centerIn: parent
                            width: 44
                            height: 44
                            visible: st.canSend
                            enabled: !st.sending
                            opacity: enabled ? 1 : 0.5
                            icon: "assets/icons/ui/forward.svg"
                            iconColor: Ko.primary
                            highlighted: true
                            tooltip: "Send"
                            action: function () { st.send() }
                        }
                        Rectangle {
                            id: mic
                            objectName: "aiRoomMic"
                            anchors.fill: parent
                            visible: !st.canSend
                            radius: 24
                            color: st.recording ? Ko.danger : Ko.alpha(Ko.primary, micTap.pressed ? 0.22 : 0.12)
                            CasoruIcon {
                                anchors.centerIn: parent
                                source: st.recording ? "assets/icons/ui/mic_filled.svg" : "assets/icons/mic.svg"
                                size: 24
                                color: st.recording ? "white" : Ko.primary
                            }
                            MouseArea {
                                id: micTap
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onPressed: st.startRecording()
                                onReleased: st.stopRecordingAndSend()
                                onCanceled: st.cancelRecording()
                            }
                        }
                    }
                }
            }
        }
    }
}
