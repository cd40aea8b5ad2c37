import QtQuick
import QtQuick.Controls as C
import Casoru.Ui
import Casoru.Features

// The open chat: its timeline (newest at the bottom), the pinned strip above
// it, and the composer over its bottom edge with the edit and reply banners.
// Everything it shows comes from the screen state; it keeps nothing itself.
Item {
    id: pane
    property var screenState: null
    readonly property var thread: screenState ? screenState.thread : null
    readonly property var composer: screenState ? screenState.composer : null
    readonly property var timeline: screenState ? screenState.timeline : null
    readonly property bool selecting: screenState !== null && screenState.selection.active
    readonly property var voice: screenState ? screenState.voice : null
    readonly property var actions: screenState ? screenState.actions : null
    readonly property bool dark: Ko.dark === true
    objectName: "chatThreadPane"
    visible: thread !== null && thread.chatOpen

    function focusComposer() { field.forceActiveFocus() }

    MouseArea {
        anchors.fill: area
        onClicked: pane.forceActiveFocus()
    }

    Column {
        id: area
        objectName: "messageArea"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: parent.height - 86
        PinnedMessageBanner {
            width: parent.width
            visible: pane.timeline !== null && pane.timeline.pinned.text !== undefined
            text: pane.timeline && pane.timeline.pinned.text !== undefined ? pane.timeline.pinned.text : ""
            onTap: function () { pane.thread.scrollToMessage(pane.timeline.pinned.id) }
            onUnpin: function () { pane.actions.unpinMessage(pane.timeline.pinned.id) }
        }
        Item {
            objectName: "olderLoadingRow"
            width: parent.width
            height: visible ? 32 : 0
            visible: pane.thread !== null && pane.thread.loadingOlder
            CasoruSpinner {
                size: 20
                anchors.centerIn: parent
            }
        }
        Text {
            objectName: "historyUnavailableNotice"
            width: parent.width
            visible: pane.thread !== null && pane.thread.historyUnavailable
            height: visible ? implicitHeight + 32 : 0
            topPadding: 16
            leftPadding: 24
            rightPadding: 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "This chat's messages can't be loaded right now. They will show when the connection is back."
            color: Ko.textMuted
            font.pixelSize: 13
        }
        ListView {
            id: list
            objectName: "messageList"
            width: parent.width
            height: area.height - y
            clip: true
            verticalLayoutDirection: ListView.BottomToTop
            leftMargin: 16
            rightMargin: 16
            topMargin: 16
            bottomMargin: 16
            model: pane.timeline
            spacing: 6
            function report() {
                if (!pane.thread)
                    return
                const offset = Math.max(0, (originY + contentHeight + bottomMargin) - (contentY + height))
                const max = Math.max(0, contentHeight + topMargin + bottomMargin - height)
                pane.thread.handleMessageScroll(offset, height, max)
                pane.thread.scrollFab.updateScroll(offset, height)
            }
            onContentYChanged: report()
            // Puts the row so that the space under it is `alignment` of what
            // the viewport leaves free around it; a row not built yet is
            // placed first, then aligned.
            property int revealIndex: -1
            property real revealAlignment: 0
            function revealTarget(index, alignment) {
                const item = itemAtIndex(index)
                if (!item)
                    return NaN
                const top = originY - topMargin
                const bottom = originY + contentHeight + bottomMargin - height
                const target = item.y - (1 - alignment) * (height - item.height)
                return Math.max(top, Math.min(bottom, target))
            }
            function reveal(index, alignment, durationMs) {
                if (index < 0 || index >= count)
                    return
                if (!itemAtIndex(index))
                    positionViewAtIndex(index, ListView.Center)
                const target = revealTarget(index, alignment)
                if (isNaN(target))
                    return
                revealIndex = index
                revealAlignment = alignment
                scrollTo(target, durationMs)
            }
            // Rows built on the way may have moved the target: once there,
            // the row is put exactly in place.
            function settleReveal() {
                const index = revealIndex
                revealIndex = -1
                if (index < 0)
                    return
                const target = revealTarget(index, revealAlignment)
                if (!isNaN(target) && Math.abs(target - contentY) > 0.5)
                    contentY = target
            }
            function scrollTo(y, durationMs) {
                scroller.stop()
                if (durationMs <= 0) {
                    contentY = y
                    return
                }
                scroller.to = y
                scroller.duration = durationMs
                scroller.start()
            }
            NumberAnimation {
                id: scroller
                target: list
                property: "contentY"
                easing.type: Easing.OutCubic
                onFinished: list.settleReveal()
            }
            Connections {
                target: pane.thread
                function onScrollToBottomRequested(animate) {
                    list.revealIndex = -1
                    scroller.stop()
                    list.positionViewAtBeginning()
                }
                function onRevealRowRequested(row, alignment, durationMs) { list.reveal(row, alignment, durationMs) }
            }
            delegate: Item {
                id: row
                required property int index
                required property string key
                required property string kind
                required property bool mine
                required property string body
                required property string time
                required property string dateHeader
                required property string statusMark
                required property bool failedRetry
                required property bool edited
                required property bool pinned
                required property var reply
                required property var reactions
                required property string localId
                required property bool selected
                required property bool entering
                required property var call
                required property string messageId
                required property bool voice
                required property bool hasAudio
                required property var attachment
                required property var sendStatus
                required property var uploadProgress
                readonly property bool hasAttachment: attachment !== undefined && attachment !== null
                                                     && Object.keys(attachment).length > 0
                objectName: "messageRow:" + index
                width: ListView.view.width - 32
                height: column.height

                // The message menu on a long press or a secondary click; in
                // selection mode either toggles the row instead.
                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    onLongPressed: actionsHost.openMenuAt(row.index, point.scenePosition) // qmllint disable unqualified
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: function (eventPoint) { actionsHost.openMenuAt(row.index, eventPoint.scenePosition) }
                }
                Column {
                    id: column
                    width: parent.width
                    spacing: 4
                    Item {
                        width: parent.width
                        height: row.dateHeader !== "" ? 22 + 24 : 0
                        visible: row.dateHeader !== ""
                        Rectangle {
                            anchors.centerIn: parent
                            width: headerText.implicitWidth + 20
                            height: 22
                            radius: 11
                            color: Ko.alpha(Ko.textMuted, 0.7)
                            Text {
                                id: headerText
                                objectName: "dateHeader"
                                anchors.centerIn: parent
                                text: row.dateHeader
                                color: "white"
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                        }
                    }
                    CallLogMessage {
                        objectName: "callRow"
                        visible: row.kind === "call"
                        x: 40
                        width: parent.width - 80
                        call: row.kind === "call" ? row.call : ({})
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onTapped: pane.screenState.showCallTypeDialog(row.call.peerId, row.call.peerLabel) // qmllint disable unqualified
                    }
                    BubbleEntrance {
                        id: entrance
                        visible: row.kind === "message"
                        width: parent.width
                        height: visible ? swipe.height : 0
                        play: row.entering
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onDone: if (pane.screenState) pane.screenState.entranceDone(row.key) // qmllint disable unqualified
                    Rectangle {
                        objectName: "selectionMark"
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        visible: pane.selecting // qmllint disable unqualified
                        width: 20
                        height: 20
                        radius: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: row.selected ? Ko.accent : "transparent"
                        border.width: row.selected ? 0 : 1.5
                        border.color: Ko.textMuted
                        CasoruIcon {
                            anchors.centerIn: parent
                            visible: row.selected
                            size: 14
                            source: "assets/icons/ui/check.svg"
                            color: "white"
                        }
                    }
                    TapHandler {
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        enabled: pane.selecting // qmllint disable unqualified
                        onTapped: pane.screenState.toggleSelectionAt(row.index) // qmllint disable unqualified
                    }
                    SwipeToReply {
                        id: swipe
                        isMine: row.mine
                        threshold: 64
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        enabled: row.kind === "message" && !pane.selecting // qmllint disable unqualified
                        x: row.mine ? parent.width - width : (pane.selecting ? 28 : 0) // qmllint disable unqualified
                        onReply: function () { pane.screenState.startReplyAt(row.index); pane.focusComposer() }
                        Column {
                            spacing: 4
                            Item {
                                objectName: "bubble"
                                readonly property real maxWidth: row.mine ? 280 : 360
                                width: Math.min(Math.max(maxWidth, attachmentSlot.implicitWidth + 28),
                                                Math.max(row.voice ? voiceBody.implicitWidth
                                                                   : (bodyText.visible ? bodyText.implicitWidth : 0),
                                                         meta.implicitWidth, quote.visible ? quote.implicitWidth : 0,
                                                         attachmentSlot.implicitWidth) + 28)
                                height: content.height + 20
                                CasoruGradientRect {
                                    anchors.fill: parent
                                    radius: 16
                                    colors: row.mine ? [Ko.ownBubbleStart, Ko.ownBubbleMid, Ko.ownBubbleEnd] : [Ko.surfaceAlt]
                                    begin: Qt.point(-1, -1)
                                    end: Qt.point(1, 1)
                                }
                                Rectangle {
                                    objectName: "selectionRing"
                                    anchors.fill: parent
                                    visible: row.selected
                                    radius: 16
                                    color: "transparent"
                                    border.width: 2
                                    border.color: Ko.accent
                                }
                                Column {
                                    id: content
                                    x: 14
                                    y: 10
                                    width: parent.width - 28
                                    spacing: 4
                                    Rectangle {
                                        id: quote
                                        objectName: "replyQuote"
                                        visible: !!row.reply && row.reply.sender !== undefined
                                        width: parent.width
                                        implicitWidth: Math.max(quoteSender.implicitWidth, quotePreview.implicitWidth) + 16
                                        height: visible ? quoteColumn.height + 10 : 0
                                        radius: 8
                                        color: row.mine ? Qt.rgba(1, 1, 1, 0.18) : Ko.alpha(Ko.textMuted, 0.12)
                                        border.width: 1
                                        border.color: Ko.alpha(row.mine ? "white" : Ko.primary, 0.4)
                                        Column {
                                            id: quoteColumn
                                            x: 8
                                            y: 5
                                            width: parent.width - 16
                                            Text {
                                                id: quoteSender
                                                text: row.reply && row.reply.sender ? row.reply.sender : ""
                                                textFormat: Text.PlainText
                                                font.pixelSize: 12
                                                font.weight: Font.DemiBold
                                                elide: Text.ElideRight
                                                width: parent.width
                                                color: row.mine ? "white" : Ko.primary
                                            }
                                            Text {
                                                id: quotePreview
                                                text: row.reply && row.reply.preview ? row.reply.preview : ""
                                                textFormat: Text.PlainText
                                                font.pixelSize: 12
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                                width: parent.width
                                                color: row.mine ? "white" : Ko.primary
                                            }
                                        }
                                        TapHandler {
                                            onTapped: if (row.reply.targetId) pane.thread.scrollToMessage(row.reply.targetId)
                                        }
                                    }
                                    VoiceMessageBody {
                                        id: voiceBody
                                        visible: row.voice
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        voice: pane.voice // qmllint disable unqualified
                                        messageKey: row.key
                                        messageId: row.messageId
                                        hasAudio: row.hasAudio
                                        mine: row.mine
                                        failed: row.statusMark === "failed"
                                    }
                                    Loader {
                                        id: attachmentSlot
                                        active: row.hasAttachment
                                        visible: active
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        height: item ? item.implicitHeight : 0 // qmllint disable type
                                        sourceComponent: ChatAttachmentBubble {
                                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                            attachment: row.attachment // qmllint disable unqualified
                                            isMine: row.mine // qmllint disable unqualified
                                            sendStatus: row.sendStatus !== undefined ? row.sendStatus : "" // qmllint disable unqualified
                                            uploadProgress: row.uploadProgress !== undefined ? row.uploadProgress : -1 // qmllint disable unqualified
                                            messageKey: row.key // qmllint disable unqualified
                                            localId: row.localId // qmllint disable unqualified
                                            sender: pane.screenState ? pane.screenState.attachments : null // qmllint disable unqualified
                                        }
                                    }
                                    Text {
                                        id: bodyText
                                        objectName: "bubbleText"
                                        visible: !row.voice && (!row.hasAttachment || text !== "")
                                        width: Math.min(implicitWidth, (row.mine ? 280 : 360) - 28)
                                        text: row.body
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font.family: CasoruScriptText.familyFor(text, Ko.bodyFont)
                                        font.pixelSize: 15
                                        horizontalAlignment: CasoruScriptText.usesRtlScript(text) ? Text.AlignRight : Text.AlignLeft
                                        LayoutMirroring.enabled: CasoruScriptText.usesRtlScript(text)
                                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                        color: row.mine ? "white" : (pane.dark ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.87)) // qmllint disable unqualified
                                    }
                                    Row {
                                        id: meta
                                        objectName: "bubbleMeta"
                                        anchors.right: parent.right
                                        spacing: 4
                                        readonly property color tone: row.mine ? Qt.rgba(1, 1, 1, 0.7)
                                                                               // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                                                               : (pane.dark ? Qt.rgba(1, 1, 1, 0.54) : Qt.rgba(0, 0, 0, 0.54)) // qmllint disable unqualified
                                        CasoruIcon {
                                            visible: row.pinned
                                            size: 10
                                            source: "assets/icons/ui/pin.svg"
                                            color: meta.tone
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Text {
                                            objectName: "bubbleTime"
                                            text: row.time
                                            font.pixelSize: 11
                                            color: meta.tone
                                        }
                                        Item {
                                            objectName: "statusMark"
                                            property string mark: row.statusMark
                                            visible: mark !== ""
                                            width: 14
                                            height: 14
                                            CasoruIcon {
                                                anchors.fill: parent
                                                size: 14
                                                visible: parent.mark === "failed" || parent.mark === "queued"
                                                source: parent.mark === "failed" ? "assets/icons/ui/warning_outline.svg"
                                                                                 : "assets/icons/ui/timer.svg"
                                                color: parent.mark === "failed" ? Ko.danger : meta.tone
                                            }
                                            Text {
                                                anchors.centerIn: parent
                                                visible: parent.mark === "read" || parent.mark === "delivered" || parent.mark === "sent"
                                                text: parent.mark === "sent" ? "\u2713" : "\u2713\u2713"
                                                font.pixelSize: 11
                                                font.letterSpacing: -4
                                                color: parent.mark === "read" ? "#4FC3F7" : meta.tone
                                            }
                                        }
                                    }
                                    Row {
                                        objectName: "retryLine"
                                        visible: row.failedRetry
                                        spacing: 4
                                        CasoruIcon {
                                            size: 14
                                            source: "assets/icons/ui/refresh.svg"
                                            color: "white"
                                        }
                                        Text {
                                            text: "Failed \u2014 click to retry"
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                            color: "white"
                                        }
                                        TapHandler {
                                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                            onTapped: pane.composer.retryOutboxMessage(row.localId) // qmllint disable unqualified
                                        }
                                    }
                                    Text {
                                        visible: row.edited
                                        text: "Edited"
                                        font.pixelSize: 10
                                        font.italic: true
                                        color: meta.tone
                                    }
                                }
                            }
                            MessageReactionChips {
                                visible: !!row.reactions && row.reactions.length > 0
                                groups: row.reactions || []
                                isMine: row.mine
                                onToggle: function (emoji) { pane.actions.toggleReactionAt(row.index, emoji) }
                            }
                        }
                    }
                    }
                }
            }
        }
    }

    MessageActionsHost {
        id: actionsHost
        screenState: pane.screenState
        onFocusComposer: pane.focusComposer()
    }

    ChatAttachmentControls {
        sender: pane.screenState ? pane.screenState.attachments : null
    }

    Column {
        id: composerBlock
        objectName: "composerBlock"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        spacing: 8
        Rectangle {
            objectName: "editBanner"
            visible: pane.composer !== null && pane.composer.editing
            width: parent.width
            height: visible ? 48 : 0
            color: pane.dark ? "#2A2A2E" : "#EEEEF0"
            Rectangle { x: 12; width: 3; height: 40; anchors.verticalCenter: parent.verticalCenter; color: Ko.primary }
            Column {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                Text { text: "Edit message"; font.pixelSize: 12; color: Ko.primary }
                Text {
                    objectName: "editBannerText"
                    width: parent.width
                    text: pane.screenState ? pane.screenState.editBannerText(pane.composer ? pane.composer.editingMessageText : "") : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideNone
                    maximumLineCount: 1
                    color: Ko.text
                }
            }
            CasoruIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/close.svg"
                tooltip: "Cancel edit"
                action: function () { pane.composer.cancelEditMessage() }
            }
        }
        Rectangle {
            objectName: "replyBanner"
            visible: pane.composer !== null && pane.composer.replying
            width: parent.width
            height: visible ? 48 : 0
            color: Ko.alpha(Ko.surface, pane.dark ? 0.9 : 0.85)
            CasoruIcon {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                source: "assets/icons/ui/reply.svg"
                color: Ko.alpha(Ko.text, 0.78)
            }
            Column {
                x: 40
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 88
                Text {
                    objectName: "replyBannerName"
                    width: parent.width
                    text: "Replying to " + (pane.screenState && pane.composer.replying
                                           ? pane.screenState.replyBannerName(pane.composer.replyReference) : "")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    color: Ko.alpha(Ko.text, 0.78)
                }
                Text {
                    width: parent.width
                    text: pane.composer && pane.composer.replying ? pane.composer.replyReference.body : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Ko.alpha(Ko.text, 0.78)
                }
            }
            CasoruIconButton {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/close.svg"
                tooltip: "Cancel reply"
                action: function () { pane.composer.cancelReply() }
            }
        }
        Rectangle {
            objectName: "composerRow"
            width: parent.width
            height: Math.max(56, field.implicitHeight + 16)
            color: Ko.surface
            radius: 28
            border.color: Ko.border
            border.width: 1
            CasoruIconButton {
                id: attach
                objectName: "composer-attach"
                visible: pane.composer !== null && !pane.composer.editing
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                icon: "assets/icons/ui/add.svg"
                iconColor: Ko.accent
                action: function () { if (pane.screenState) pane.screenState.attachments.showAttachmentSheet() }
            }
            Rectangle {
                x: attach.visible ? attach.x + attach.width + 6 : 12
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 64
                height: field.implicitHeight
                radius: 20
                color: Ko.surfaceAlt
                C.ScrollView {
                    anchors.fill: parent
                    C.TextArea {
                        id: field
                        objectName: "composerField"
                        placeholderText: "Type a message..."
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        color: Ko.text
                        background: null
                        text: pane.composer ? pane.composer.text : ""
                        onTextChanged: if (pane.composer && pane.composer.text !== text) pane.composer.text = text
                        onActiveFocusChanged: if (pane.composer) pane.composer.setFocused(activeFocus)
                        Keys.onPressed: function (event) {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                if (event.modifiers & Qt.ControlModifier) {
                                    field.remove(field.selectionStart, field.selectionEnd)
                                    field.insert(field.cursorPosition, "\n")
                                } else if (pane.composer) {
                                    pane.composer.send()
                                }
                                event.accepted = true
                            } else if (event.key === Qt.Key_Escape && pane.composer && pane.composer.editing) {
                                pane.composer.cancelEditMessage()
                                event.accepted = true
                            }
                        }
                    }
                }
            }
            Item {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                readonly property bool sendShown: pane.composer !== null && pane.composer.hasText
                Item {
                    objectName: "composer-send"
                    anchors.fill: parent
                    opacity: parent.sendShown ? 1 : 0
                    scale: parent.sendShown ? 1 : 0.6
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                    Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
                    CasoruGradientRect {
                        anchors.fill: parent
                        radius: 24
                        colors: [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                        begin: Qt.point(-1, -1)
                        end: Qt.point(1, 1)
                    }
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: 22
                        source: pane.composer && pane.composer.editing ? "assets/icons/ui/check.svg" : "assets/icons/ui/arrow_up.svg"
                        color: "white"
                    }
                    TapHandler { onTapped: pane.composer.send(); onLongPressed: scheduleDialog.open() }
                    ScheduleMessageDialog { id: scheduleDialog; screenState: pane.screenState }
                }
                Rectangle {
                    id: micButton
                    objectName: "composer-mic"
                    readonly property bool recording: pane.voice !== null && pane.voice.recording
                    readonly property bool armed: pane.voice !== null && pane.voice.cancelArmed
                    // Why the last press recorded nothing, shown while the pointer rests on the button.
                    readonly property string tooltip: pane.voice !== null && pane.voice.problem !== ""
                        ? pane.voice.problem : "Hold to record a voice message"
                    anchors.fill: parent
                    radius: 24
                    color: armed ? Ko.danger : (recording ? Qt.darker(Ko.accent, 1.25) : Ko.accent)
                    opacity: parent.sendShown ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.InCubic } }
                    CasoruIcon {
                        anchors.centerIn: parent
                        size: micButton.recording ? 26 : 22
                        source: "assets/icons/mic.svg"
                        color: "white"
                    }
                    Rectangle {
                        objectName: "recordingCounter"
                        visible: micButton.recording
                        anchors.right: parent.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: counterText.implicitWidth + 16
                        height: 28
                        radius: 14
                        color: Ko.surfaceAlt
                        Text {
                            id: counterText
                            anchors.centerIn: parent
                            text: (pane.voice ? pane.voice.recordingSeconds : 0) + "s"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: micButton.armed ? Ko.danger : Ko.text
                        }
                    }
                    Binding {
                        target: pane.voice
                        property: "button"
                        value: micButton
                        when: pane.voice !== null
                    }
                    // Raw pointer events in scene positions: the slide-away
                    // cancel measures from where the press began.
                    MouseArea {
                        objectName: "micPressArea"
                        anchors.fill: parent
                        enabled: micButton.visible
                        preventStealing: true
                        onPressed: function (mouse) {
                            if (pane.voice) pane.voice.handleVoicePressStart(mapToItem(null, mouse.x, mouse.y))
                        }
                        onPositionChanged: function (mouse) {
                            if (pane.voice) pane.voice.handleVoiceDragUpdate(mapToItem(null, mouse.x, mouse.y))
                        }
                        onReleased: if (pane.voice) pane.voice.handleVoicePressEnd()
                        onCanceled: if (pane.voice) pane.voice.handleVoicePressCancel()
                        hoverEnabled: true
                        C.ToolTip.visible: containsMouse && !micButton.recording
                        C.ToolTip.text: micButton.tooltip
                        C.ToolTip.delay: 500
                    }
                }
            }
        }
    }
}
