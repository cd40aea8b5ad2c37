pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The full-screen view of a one-to-one call on black: the large view (the
// peer, the own camera, the peer's avatar or the screen-sharing
// placeholder), a shade, the draggable self tile or its peek handle, the
// sharing and connection banners, the top bar, the control bar with its
// sheets, and the reaction overlay on top. The host owns the two renderers
// and attaches them; this view only draws them. A tap that no control takes
// shows or hides the controls; moving the pointer or pressing a key shows
// them, and a click on a hidden control acts at once. While shown the view
// holds the keyboard, so typing never reaches a page beneath it: Tab walks
// its controls, Space or Enter presses one, Escape minimises.
FocusScope {
    id: view

    property CallVideoRenderer localRenderer: null
    property CallVideoRenderer remoteRenderer: null
    property string peerName: ""
    property string peerAvatarUrl: ""
    readonly property alias viewState: st
    readonly property alias controls: ctl
    readonly property alias reactionController: reactions

    signal minimizeRequested()
    signal addPeopleRequested()
    signal changeShareRequested()
    signal stopShareRequested()
    signal hangUpRequested()

    objectName: "wavechatCallView"
    focus: true
    onVisibleChanged: if (visible) view.forceActiveFocus()
    Component.onCompleted: {
        view.relayout();
        if (view.visible)
            view.forceActiveFocus();
    }
    Keys.onPressed: function (event) {
        st.showControls();
        if (event.key === Qt.Key_Escape) {
            view.minimizeRequested();
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            // From the view itself (no control holds the keyboard yet).
            const target = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier) ? view.firstFocusable()
                                                                                              : view.lastFocusable();
            if (target)
                target.forceActiveFocus(Qt.TabFocusReason);
        }
        // Keys stop here: nothing beneath the call takes them.
        event.accepted = true;
    }
    // Any control taking the keyboard brings the controls up.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: if (view.activeFocus) st.showControls()

    function isInside(item: Item): bool {
        for (let p = item; p; p = p.parent) {
            if (p === view)
                return true;
        }
        return false;
    }
    function firstFocusable(): Item {
        const first = view.nextItemInFocusChain(true);
        return first && first !== view && view.isInside(first) ? first : null;
    }
    function lastFocusable(): Item {
        let last = view.firstFocusable();
        for (let i = 0; i < 64 && last; ++i) {
            const after = last.nextItemInFocusChain(true);
            if (!after || after === last || !view.isInside(after))
                break;
            last = after;
        }
        return last;
    }
    // Tab stays among the view's own controls: at either end it wraps.
    function focusWraps(item: Item, forward: bool): bool {
        if (view.isInside(item.nextItemInFocusChain(forward)))
            return false;
        const target = forward ? view.firstFocusable() : view.lastFocusable();
        if (!target)
            return false;
        target.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
        return true;
    }
    // Only a pointer that moves brings the controls back: one resting over
    // the view is told its place again whenever the picture changes.
    HoverHandler {
        id: pointer
        property point last: Qt.point(-1, -1)
        onPointChanged: {
            const at = pointer.point.scenePosition;
            if (Math.abs(at.x - pointer.last.x) + Math.abs(at.y - pointer.last.y) < 2)
                return;
            const first = pointer.last.x < 0;
            pointer.last = at;
            if (!first)
                st.showControls();
        }
    }

    WavechatCallViewState {
        id: st
        peerName: view.peerName
        peerAvatarUrl: view.peerAvatarUrl
        shown: view.visible
    }
    CallReactionOverlayController {
        id: reactions
    }
    CallControlsState {
        id: ctl
        shown: view.visible
        reactionController: reactions
    }

    // Opening a sheet holds the controls up; closing it starts their hide again.
    function openSheet(sheet: CallSheet) {
        st.showControls();
        st.cancelControlsHide();
        sheet.open();
    }
    function sheetClosed() {
        st.scheduleControlsHide();
    }
    function openMoreSheet() {
        view.openSheet(moreSheet);
    }
    function openAudioSheet() {
        view.openSheet(audioSheet);
    }
    function openEffectsSheet() {
        view.openSheet(effectsSheet);
    }
    function openStickerPicker() {
        view.openSheet(stickerPicker);
    }
    function changeShare() {
        ctl.pickAndShareScreen();
        view.changeShareRequested();
    }
    function stopShare() {
        ctl.toggleScreenShare();
        view.stopShareRequested();
    }

    // The call screen keeps one dark look whatever the app's palette.
    readonly property color ink: "#ffffff"
    readonly property color inkMuted: "#b8bec7"
    readonly property color chrome: "#cc1b1f24"

    function relayout() {
        st.layout(width, height, 0, 0);
    }
    onWidthChanged: relayout()
    onHeightChanged: relayout()

    function tone(label: string): color {
        switch (st.qualityTone(label)) {
        case "success":
            return Ko.success;
        case "warning":
            return Ko.warning;
        case "danger":
            return Ko.danger;
        default:
            return Ko.textMuted;
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    MouseArea {
        objectName: "callViewTapArea"
        anchors.fill: parent
        onClicked: st.toggleControls()
    }

    // 1. The large view.
    Item {
        id: largeView
        anchors.fill: parent

        CallSharingPlaceholder {
            objectName: "ownSharingPlaceholder"
            anchors.fill: parent
            visible: st.isScreenSharing
        }

        CallBackgroundPreview {
            id: mainPreview
            anchors.fill: parent
            visible: !st.isScreenSharing && st.mainHasVideo
            effectsOn: st.showSelfMain
            backgroundMode: CallBackgroundController.mode
            blurSigma: CallBackgroundController.effectiveBlurSigma
            imageSource: CallBackgroundController.imageSource
            // While this side controls the peer's screen, input over the
            // peer's picture goes to the peer.
            RemoteControlCapture {
                anchors.fill: parent
                CallVideoView {
                    objectName: "mainCallVideo"
                    anchors.fill: parent
                    renderer: st.showSelfMain ? view.localRenderer : view.remoteRenderer
                    fit: st.remoteScreenSharing ? CallVideoView.Fit.Contain : CallVideoView.Fit.Cover
                    mirror: st.showSelfMain
                }
            }
        }

        Rectangle {
            objectName: "peerPlaceholder"
            anchors.fill: parent
            visible: !st.isScreenSharing && !st.mainHasVideo
            color: "#111418"
            Column {
                anchors.centerIn: parent
                spacing: 14
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 112
                    height: 112
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "#2a3038"
                        visible: picture.status !== Image.Ready
                        Text {
                            objectName: "peerInitial"
                            anchors.centerIn: parent
                            text: st.avatarInitial
                            textFormat: Text.PlainText
                            color: view.ink
                            font.family: Ko.bodyFont
                            font.pixelSize: 44
                            font.weight: Font.Bold
                        }
                    }
                    Image {
                        id: picture
                        objectName: "peerPicture"
                        anchors.fill: parent
                        visible: false
                        source: st.avatarPicture
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 224
                        sourceSize.height: 224
                    }
                    Rectangle {
                        id: pictureMask
                        anchors.fill: parent
                        radius: width / 2
                        visible: false
                    }
                    OpacityMask {
                        anchors.fill: parent
                        visible: picture.status === Image.Ready
                        source: picture
                        maskSource: pictureMask
                    }
                }
                Text {
                    objectName: "placeholderPeerName"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: view.peerName
                    textFormat: Text.PlainText
                    color: view.ink
                    font.family: Ko.bodyFont
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Row {
                    objectName: "cameraPausedLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    visible: st.remoteVideoPaused && !st.showSelfMain
                    CasoruIcon {
                        source: "assets/icons/ui/videocam_off.svg"
                        size: 18
                        color: view.inkMuted
                    }
                    Text {
                        text: "Camera paused"
                        color: view.inkMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    // 2. The shade that keeps the bars readable; it never takes input.
    Item {
        anchors.fill: parent
        opacity: st.controlsVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 140
            gradient: Gradient {
                GradientStop { position: 0; color: "#a6000000" }
                GradientStop { position: 1; color: "#00000000" }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 180
            gradient: Gradient {
                GradientStop { position: 0; color: "#00000000" }
                GradientStop { position: 1; color: "#b3000000" }
            }
        }
    }

    // 3. The self tile, its side buttons and the peek handle.
    Item {
        id: selfTile
        objectName: "selfTile"
        x: st.selfLeft
        y: st.selfTop
        width: 100
        height: 140
        visible: st.showSelfLayers && !st.tucked && st.selfPlaced
        opacity: st.cameraOpacity
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Rectangle {
            id: tileFrame
            anchors.fill: parent
            radius: 12
            color: "#0e1013"
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: tileFrame.width
                    height: tileFrame.height
                    radius: tileFrame.radius
                }
            }
            CallBackgroundPreview {
                anchors.fill: parent
                effectsOn: !st.showSelfMain
                backgroundMode: CallBackgroundController.mode
                blurSigma: CallBackgroundController.effectiveBlurSigma
                imageSource: CallBackgroundController.imageSource
                CallVideoView {
                    objectName: "selfCallVideo"
                    anchors.fill: parent
                    renderer: st.showSelfMain ? view.remoteRenderer : view.localRenderer
                    fit: CallVideoView.Fit.Cover
                    mirror: !st.showSelfMain
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.color: "#40ffffff"
            border.width: 1
        }
        MouseArea {
            id: tileArea
            objectName: "selfTileArea"
            anchors.fill: parent
            property point last
            property bool moved: false
            onPressed: function (mouse) {
                tileArea.last = tileArea.mapToItem(view, mouse.x, mouse.y);
                tileArea.moved = false;
            }
            onPositionChanged: function (mouse) {
                const p = tileArea.mapToItem(view, mouse.x, mouse.y);
                if (!tileArea.moved && Math.abs(p.x - tileArea.last.x) + Math.abs(p.y - tileArea.last.y) < 4)
                    return;
                tileArea.moved = true;
                st.dragSelf(p.x - tileArea.last.x, p.y - tileArea.last.y);
                tileArea.last = p;
            }
            onReleased: {
                if (tileArea.moved)
                    st.settleSelf();
                else
                    st.toggleSelfFullscreen();
            }
        }
    }
    Column {
        objectName: "selfSideButtons"
        visible: selfTile.visible && st.sideButtonsVisible
        spacing: 8
        x: st.sideButtonsOnLeft ? Math.max(4, selfTile.x - width - 8)
                                : Math.min(view.width - width - 4, selfTile.x + selfTile.width + 8)
        y: selfTile.y + 8
        RoundIconButton {
            objectName: "switchCameraButton"
            icon: "assets/icons/ui/flip_camera.svg"
            hint: "Switch camera"
            focusWrap: view.focusWraps
            diameter: 36
            onTapped: st.switchCamera()
        }
        RoundIconButton {
            objectName: "effectsButton"
            icon: CallBackgroundController.mode === 0 ? "assets/icons/ui/sparkle_outline.svg"
                                                      : "assets/icons/ui/sparkle.svg"
            hint: "Effects"
            focusWrap: view.focusWraps
            diameter: 36
            onTapped: view.openEffectsSheet()
        }
    }
    Rectangle {
        objectName: "selfPeekHandle"
        visible: st.showSelfLayers && st.tucked
        width: 26
        height: 64
        x: st.tuckRight ? view.width - width : 0
        y: st.peekTop
        radius: 10
        color: view.chrome
        CasoruIcon {
            anchors.centerIn: parent
            source: "assets/icons/ui/chevron_right.svg"
            size: 20
            color: view.ink
            rotation: st.tuckRight ? 180 : 0
        }
        MouseArea {
            anchors.fill: parent
            onClicked: st.untuck()
        }
    }

    // 4. One sharing banner, below the top bar.
    Rectangle {
        id: ownSharingBanner
        objectName: "ownSharingBanner"
        visible: st.isScreenSharing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        height: 40
        radius: 20
        width: ownSharingRow.implicitWidth + 28
        color: "#2f9e5b"
        Row {
            id: ownSharingRow
            anchors.centerIn: parent
            spacing: 12
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/screen_share.svg"
                size: 18
                color: view.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "You’re sharing your screen"
                color: view.ink
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            Repeater {
                model: [{label: "Change", name: "changeShareButton"}, {label: "Stop", name: "stopShareButton"}]
                delegate: Text {
                    id: shareAction
                    required property var modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    objectName: modelData.name
                    text: modelData.label
                    color: view.ink
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.bold: true
                    font.underline: true
                    TapHandler {
                        onTapped: {
                            if (shareAction.modelData.label === "Change")
                                view.changeShare();
                            else
                                view.stopShare();
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        objectName: "peerSharingBanner"
        visible: !st.isScreenSharing && st.remoteScreenSharing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        height: 36
        radius: 18
        width: Math.min(view.width - 32, peerSharingRow.implicitWidth + 28)
        color: "#2f6fd6"
        Row {
            id: peerSharingRow
            anchors.centerIn: parent
            spacing: 8
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/screen_share.svg"
                size: 18
                color: view.ink
            }
            Text {
                objectName: "peerSharingText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, view.width - 90)
                text: st.peerSharingText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: view.ink
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
    }

    // 5. The connection banner; it never takes input.
    Rectangle {
        id: connectionBanner
        objectName: "connectionBanner"
        visible: st.showConnectionBanner
        readonly property color stateColour: st.isReconnecting ? Ko.warning : Ko.danger
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: topBar.bottom
        anchors.topMargin: (ownSharingBanner.visible || st.remoteScreenSharing) ? 56 : 8
        height: 36
        radius: 18
        width: connectionRow.implicitWidth + 28
        color: "#e6121418"
        border.color: stateColour
        border.width: 1.5
        Row {
            id: connectionRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                objectName: "reconnectingSpinner"
                anchors.verticalCenter: parent.verticalCenter
                visible: st.isReconnecting
                running: visible
                width: 18
                height: 18
            }
            CasoruIcon {
                objectName: "poorConnectionIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: !st.isReconnecting
                source: "assets/icons/wifi-off.svg"
                size: 18
                color: connectionBanner.stateColour
            }
            Text {
                objectName: "connectionBannerText"
                anchors.verticalCenter: parent.verticalCenter
                text: st.isReconnecting ? "Reconnecting…" : "Poor connection"
                color: view.ink
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
    }

    // 6. The top bar.
    Item {
        id: topBar
        objectName: "callTopBar"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: Math.max(48, titleColumn.implicitHeight)
        opacity: st.controlsVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }

        RoundIconButton {
            objectName: "minimizeCallButton"
            anchors.left: parent.left
            anchors.top: parent.top
            icon: "assets/icons/ui/collapse.svg"
            hint: "Minimize"
            focusWrap: view.focusWraps
            revealed: st.controlsVisible
            onTapped: view.minimizeRequested()
        }
        Column {
            id: titleColumn
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * 64
            spacing: 2
            Text {
                objectName: "callPeerName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: view.peerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: view.ink
                font.family: Ko.bodyFont
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "callStatusLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: st.statusLine
                textFormat: Text.PlainText
                color: view.inkMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
            Rectangle {
                objectName: "callQualityPill"
                visible: st.showQualityPill
                anchors.horizontalCenter: parent.horizontalCenter
                height: 22
                radius: 11
                width: pillRow.implicitWidth + 16
                color: view.chrome
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        objectName: "callQualityDot"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: view.tone(st.qualityLabel)
                    }
                    Text {
                        objectName: "callQualityText"
                        text: st.qualityLabel
                        color: view.ink
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
        RoundIconButton {
            objectName: "addPeopleButton"
            anchors.right: parent.right
            anchors.top: parent.top
            icon: "assets/icons/ui/person_add.svg"
            hint: "Add people"
            focusWrap: view.focusWraps
            revealed: st.controlsVisible
            onTapped: view.addPeopleRequested()
        }
    }

    // 7. The control bar's place at the bottom.
    Item {
        id: controlSlot
        objectName: "callControlSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        height: bar.height
        opacity: st.controlsVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
        CallControlBar {
            id: bar
            anchors.horizontalCenter: parent.horizontalCenter
            controls: ctl
            revealed: st.controlsVisible
            onMoreRequested: view.openMoreSheet()
            onAudioRequested: view.openAudioSheet()
            onHangUpRequested: view.hangUpRequested()
            onUsed: st.showControls()
            focusWrap: view.focusWraps
        }
    }

    // 8. The reactions, over everything; they never take input.
    CallReactionOverlay {
        anchors.fill: parent
        controller: reactions
    }

    CallMoreSheet {
        id: moreSheet
        controls: ctl
        onClosed: view.sheetClosed()
        onStickerChosen: function (sticker) {
            ctl.sendReaction(sticker);
        }
        onPickerRequested: view.openStickerPicker()
    }
    CallAudioSheet {
        id: audioSheet
        controls: ctl
        onClosed: view.sheetClosed()
    }
    CallEffectsSheet {
        id: effectsSheet
        controls: ctl
        localRenderer: view.localRenderer
        localHasVideo: st.localHasVideo
        onClosed: view.sheetClosed()
    }
    ScreenSourcePicker {
        picker: ctl.sourcePicker
        onClosed: view.sheetClosed()
    }
    CallStickerPicker {
        id: stickerPicker
        controls: ctl
        onClosed: view.sheetClosed()
        onChosen: function (sticker) {
            ctl.sendReaction(sticker);
        }
    }

    component RoundIconButton: Rectangle {
        id: button
        property string icon
        property string hint
        property real diameter: 44
        // A hidden bar's button still takes a click, but shows no hint under a
        // pointer that rests on it.
        property bool revealed: true
        // Answers whether it moved the keyboard itself when Tab would leave.
        property var focusWrap: null
        signal tapped()
        width: diameter
        height: diameter
        radius: diameter / 2
        color: area.pressed ? "#40ffffff" : "#cc1b1f24"
        CasoruIcon {
            anchors.centerIn: parent
            source: button.icon
            size: button.diameter * 0.5
            color: "#ffffff"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.tapped()
        }
        CasoruFocusRing {
            id: keys
            radius: button.radius
            onActivated: button.tapped()
            ringColor: "#ffffff"
            Keys.onTabPressed: function (event) {
                event.accepted = button.focusWrap !== null && button.focusWrap(keys, true);
            }
            Keys.onBacktabPressed: function (event) {
                event.accepted = button.focusWrap !== null && button.focusWrap(keys, false);
            }
        }
        ToolTip.visible: (area.containsMouse || keys.activeFocus) && button.revealed && button.hint !== ""
        ToolTip.text: button.hint
        ToolTip.delay: 600
    }
}
