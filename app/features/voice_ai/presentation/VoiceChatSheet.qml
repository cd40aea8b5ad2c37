import QtQuick
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Features

// The sheet VoiceChatOverlay.show opens: the conversation's phase, what was
// heard, the answer and one way out. It steps aside, still talking, while
// the live vision page is on top.
T.Popup {
    id: sheet
    property alias chatRoomId: st.chatRoomId
    // The item it was opened from: when that page goes (a sign-out clears
    // the stack), the sheet goes with it instead of listening over the next.
    property Item opener: null
    onOpenerChanged: if (!opener && visible) close()
    readonly property alias overlayState: st
    readonly property var talk: st.controller
    readonly property real radius: Ko.s.cardRadius + 8
    // An on-screen keyboard pushes the sheet up instead of covering it.
    // qmllint: Qt.inputMethod is typed as a plain QObject here, though it is the input method.
    readonly property real keyboardHeight: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type

    objectName: "voiceChatSheet"
    parent: T.Overlay.overlay
    modal: !st.covered
    dim: !st.covered
    focus: !st.covered
    enabled: !st.covered
    opacity: st.covered ? 0 : 1
    closePolicy: st.covered ? T.Popup.NoAutoClose : (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside)
    width: Math.min(parent ? parent.width : 640, 640)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height + drag.offset : 0
    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 24 + keyboardHeight
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    height: implicitHeight

    VoiceChatOverlayState {
        id: st
        onCloseRequested: sheet.close()
    }
    onOpened: st.startAfterFirstFrame(column)
    // However it closes, the conversation ends with it.
    onClosed: st.dispose()

    enter: CasoruTheme.reduceMotion ? null : rise
    Transition {
        id: rise
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
    }

    // The listening rings breathe with this value, 1.0 to 1.18 and back.
    property real pulse: 1.0
    SequentialAnimation {
        running: sheet.visible
        loops: Animation.Infinite
        NumberAnimation { target: sheet; property: "pulse"; from: 1.0; to: 1.18; duration: 1200; easing.type: Easing.InOutQuad }
        NumberAnimation { target: sheet; property: "pulse"; from: 1.18; to: 1.0; duration: 1200; easing.type: Easing.InOutQuad }
    }

    background: Item {
        clip: true
        // Square bottom corners: the rounded box reaches past the bottom edge.
        Rectangle {
            width: parent.width
            height: parent.height + sheet.radius
            radius: sheet.radius
            color: Ko.surface
        }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    component Ringed: Rectangle {
        id: ring
        property color tone: Ko.primary
        property string icon: ""
        width: 84
        height: 84
        radius: 42
        color: Ko.alpha(tone, 0.10)
        border.color: Ko.alpha(tone, 0.45)
        border.width: 2
        CasoruIcon {
            anchors.centerIn: parent
            source: ring.icon
            size: 36
            color: ring.tone
        }
    }

    component Line: Text {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }

    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
    // qmllint disable deferred-property-id
    contentItem: Column {
        // qmllint enable deferred-property-id
        id: column
        readonly property VoiceChatOverlayState overlayState: st
        objectName: "voiceChatContent"
        spacing: 12

        Item {
            width: parent.width
            height: 5 + 11
            Rectangle {
                objectName: "voiceSheetHandle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44
                height: 5
                radius: 2.5
                color: Ko.border
            }
            DragHandler {
                id: drag
                property real offset: active ? Math.max(0, centroid.position.y - centroid.pressPosition.y) : 0
                property real lastOffset: 0
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: if (!active && lastOffset > 60) sheet.close()
                onOffsetChanged: if (active) lastOffset = offset
            }
        }

        Item {
            width: parent.width
            height: visionButton.height
            CasoruIconButton {
                id: visionButton
                objectName: "liveVisionButton"
                anchors.right: parent.right
                icon: "assets/icons/ui/videocam.svg"
                tooltip: "Live camera vision"
                action: function () {
                    st.openLiveVision()
                }
            }
        }

        // --- the phase ------------------------------------------------------
        Item {
            objectName: "voicePhaseVisual"
            width: parent.width
            height: 116

            CasoruAiPulse {
                objectName: "voiceOrb"
                anchors.centerIn: parent
                visible: st.phase === "thinking"
                role: "sender"
                size: 96
                engine: st.orbEngine
                // The orb adds light; on a light page it needs a dark ground to show.
                backdrop: Ko.dark ? "transparent" : "#0B1220"
            }

            Item {
                anchors.centerIn: parent
                width: 110
                height: 110
                visible: st.phase === "listening"
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    scale: sheet.pulse
                    color: Ko.alpha(Ko.primary, 0.08 + 0.06 * Math.sin(Math.PI * (sheet.pulse - 1) / 0.18))
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 86
                    height: 86
                    radius: 43
                    scale: 1 + (sheet.pulse - 1) / 2
                    color: Ko.alpha(Ko.primary, 0.12)
                }
                CasoruShadow {
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    radius: 32
                    shadow: ({ color: Ko.alpha(Ko.primary, 0.5), dx: 0, dy: 0, blur: 18, spread: 0 })
                }
                CasoruGradientRect {
                    objectName: "voiceMic"
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    radius: 32
                    colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                    begin: Qt.point(-1, -1)
                    end: Qt.point(1, 1)
                    CasoruIcon {
                        anchors.centerIn: parent
                        source: "assets/icons/ui/mic_filled.svg"
                        size: 30
                        color: "white"
                    }
                }
            }

            Ringed {
                anchors.centerIn: parent
                visible: st.phase === "speaking"
                tone: Ko.accent
                icon: "assets/icons/ui/volume_up.svg"
            }
            Ringed {
                anchors.centerIn: parent
                visible: st.phase === "error"
                tone: Ko.danger
                icon: "assets/icons/ui/error_outline.svg"
            }
            Ringed {
                anchors.centerIn: parent
                visible: st.phase === "idle"
                tone: Ko.textMuted
                icon: "assets/icons/ui/mic_filled.svg"
            }
        }

        Line {
            objectName: "voicePhaseTitle"
            text: st.phaseTitle
            font.family: Ko.headingFont
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Line {
            objectName: "voicePhaseSubtitle"
            topPadding: -8
            text: st.phaseSubtitle
            color: Ko.textMuted
            font.pixelSize: 12
        }

        // --- what was heard, cross-fading as it changes ----------------------
        Rectangle {
            id: heardBox
            objectName: "voiceHeardBox"
            property bool frontIsA: true
            readonly property string heard: sheet.talk.heard
            readonly property string shownText: frontIsA ? heardA.text : heardB.text
            visible: heard !== ""
            width: parent.width
            height: Math.max(heardA.implicitHeight, heardB.implicitHeight) + 24
            radius: 14
            color: Ko.alpha(Ko.primary, 0.04)
            border.color: Ko.border
            border.width: 1
            onHeardChanged: {
                if (frontIsA)
                    heardB.text = "”" + heard + "”"
                else
                    heardA.text = "”" + heard + "”"
                frontIsA = !frontIsA
            }
            Line {
                id: heardA
                objectName: "voiceHeardA"
                anchors.centerIn: parent
                width: parent.width - 24
                opacity: heardBox.frontIsA ? 1 : 0
                font.weight: Font.DemiBold
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            Line {
                id: heardB
                objectName: "voiceHeardB"
                anchors.centerIn: parent
                width: parent.width - 24
                opacity: heardBox.frontIsA ? 0 : 1
                font.weight: Font.DemiBold
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
        }

        Line {
            objectName: "voiceReply"
            visible: text !== ""
            text: sheet.talk.reply
            color: Ko.textMuted
        }
        Line {
            objectName: "voiceError"
            visible: text !== ""
            text: sheet.talk.errorText
            color: Ko.danger
            font.pixelSize: 12
        }

        CasoruButton {
            objectName: "voiceCancel"
            width: parent.width
            expand: true
            variant: "secondary"
            label: "Cancel"
            icon: "assets/icons/ui/close.svg"
            action: function () {
                st.cancel()
            }
        }
    }
}
