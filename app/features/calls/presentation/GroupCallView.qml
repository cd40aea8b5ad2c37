pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The full-screen view of a group call on black: a grid with one tile per
// person (the user, the members, the people still invited), a shade, the
// top bar with the roster and add-people buttons, the shared control bar
// with its sheets, the reaction overlay and the roster sheet. The host owns the own camera's renderer; each
// member's tile follows that member's stream. A tap that no control takes
// shows or hides the bars.
Item {
    id: view

    property CallVideoRenderer localRenderer: null
    // Display names and picture addresses by user id, from the host.
    property var names: ({})
    property var pictures: ({})
    // The members' renderers by user id, when the host binds them; a member
    // without one follows the engine's stream for that member.
    property var renderers: ({})
    readonly property alias viewState: st
    readonly property alias controls: ctl
    readonly property alias reactionController: reactions

    signal minimizeRequested()
    signal addPeopleRequested()

    objectName: "groupCallView"

    GroupCallViewState {
        id: st
        shown: view.visible
        names: view.names
        pictures: view.pictures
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
        st.cancelControlsHide();
        sheet.open();
    }
    function sheetClosed() {
        st.scheduleControlsHide();
    }

    // The call screen keeps one dark look whatever the app's palette.
    readonly property color ink: "#ffffff"
    readonly property color inkMuted: "#b8bec7"
    readonly property color chrome: "#cc1b1f24"
    readonly property color waiting: "#f5b942"

    function relayout() {
        st.layout(width, height, 0, 0);
    }
    onWidthChanged: relayout()
    onHeightChanged: relayout()
    Component.onCompleted: relayout()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    MouseArea {
        objectName: "groupCallTapArea"
        anchors.fill: parent
        onClicked: st.toggleControls()
    }

    // 1. The grid, or the placeholder while the user shares the screen.
    CallSharingPlaceholder {
        objectName: "groupSharingPlaceholder"
        anchors.fill: parent
        visible: st.isScreenSharing
    }
    Flickable {
        id: grid
        objectName: "groupCallGrid"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Math.max(0, parent.height - 96)
        visible: !st.isScreenSharing
        clip: true
        contentWidth: width
        contentHeight: st.gridContentHeight
        interactive: st.gridScrolls
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: st.gridScrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Repeater {
            model: st.tiles
            delegate: Item {
                id: tile
                required property string memberId
                required property string name
                required property bool local
                required property bool pending
                required property bool muted
                required property bool hasVideo
                required property bool sharing
                required property string initial
                required property string picture
                required property real tileX
                required property real tileY
                required property real tileWidth
                required property real tileHeight

                objectName: tile.local ? "groupTileSelf" : "groupTile_" + tile.memberId
                x: tileX
                y: tileY
                width: tileWidth
                height: tileHeight

                readonly property CallVideoRenderer hostRenderer: tile.local ? null : (view.renderers[tile.memberId] ?? null)
                CallVideoRenderer {
                    id: memberRenderer
                    source: tile.local || tile.hostRenderer ? CallVideoRenderer.Manual : CallVideoRenderer.Member
                    memberId: tile.local || tile.hostRenderer ? "" : tile.memberId
                }

                Rectangle {
                    id: face
                    anchors.fill: parent
                    radius: 12
                    color: "#16191e"
                    clip: true
                    // 2. The avatar face when there is no video to show.
                    Rectangle {
                        id: avatarCircle
                        objectName: "groupTileAvatar"
                        visible: !tile.hasVideo
                        anchors.centerIn: parent
                        readonly property real side: Math.max(24, Math.min(96, Math.min(parent.width, parent.height) * 0.42))
                        width: side
                        height: side
                        radius: side / 2
                        color: "#2a3038"
                        clip: true
                        Text {
                            objectName: "groupTileInitial"
                            anchors.centerIn: parent
                            visible: avatarPicture.status !== Image.Ready
                            text: tile.initial
                            textFormat: Text.PlainText
                            color: view.ink
                            font.family: Ko.bodyFont
                            font.pixelSize: avatarCircle.side * 0.42
                            font.weight: Font.Bold
                        }
                        Image {
                            id: avatarPicture
                            anchors.fill: parent
                            source: tile.picture
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 192
                            sourceSize.height: 192
                        }
                    }
                    // 1. The video.
                    CallVideoView {
                        objectName: "groupTileVideo"
                        anchors.fill: parent
                        visible: tile.hasVideo
                        renderer: tile.local ? view.localRenderer : (tile.hostRenderer ?? memberRenderer)
                        // A shared screen is shown whole and keeps the focus;
                        // the cameras step back while it is shared.
                        fit: tile.sharing ? CallVideoView.Fit.Contain : CallVideoView.Fit.Cover
                        mirror: tile.local
                        opacity: tile.sharing ? 1 : st.cameraOpacity
                        Behavior on opacity { NumberAnimation { duration: 250 } }
                    }
                }
                // 3. The name, with the muted mark.
                Rectangle {
                    objectName: "groupTileName"
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    height: 26
                    radius: 13
                    width: Math.min(parent.width - 16, nameRow.implicitWidth + 18)
                    color: "#99000000"
                    Row {
                        id: nameRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 9
                        spacing: 4
                        CasoruIcon {
                            objectName: "groupTileMuted"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tile.muted
                            source: "assets/icons/ui/tile_mic_off.svg"
                            size: 14
                            color: view.ink
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, tile.width - 44)
                            text: tile.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: view.ink
                            font.family: Ko.bodyFont
                            font.pixelSize: 13
                        }
                    }
                }
                // 4. Not connected yet.
                Rectangle {
                    objectName: "groupTileConnecting"
                    visible: tile.pending
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    height: 24
                    radius: 12
                    width: connectingText.implicitWidth + 18
                    color: "#99000000"
                    Text {
                        id: connectingText
                        anchors.centerIn: parent
                        text: "Connecting…"
                        color: view.ink
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // 2. The shade; it never takes input.
    Item {
        anchors.fill: parent
        opacity: st.controlsVisible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 120
            gradient: Gradient {
                GradientStop { position: 0; color: "#a6000000" }
                GradientStop { position: 1; color: "#00000000" }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 150
            gradient: Gradient {
                GradientStop { position: 0; color: "#00000000" }
                GradientStop { position: 1; color: "#b3000000" }
            }
        }
    }

    // 3. The top bar.
    Item {
        id: topBar
        objectName: "groupCallTopBar"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 48
        opacity: st.controlsVisible ? 1 : 0
        enabled: st.controlsVisible
        Behavior on opacity { NumberAnimation { duration: 250 } }

        GroupRoundButton {
            objectName: "groupMinimizeButton"
            anchors.left: parent.left
            icon: "assets/icons/ui/collapse.svg"
            hint: "Minimize"
            onTapped: view.minimizeRequested()
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 2 * 112
            spacing: 2
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Group call"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: view.ink
                font.family: Ko.bodyFont
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "groupCallStatusLine"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: st.statusLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: view.inkMuted
                font.family: Ko.bodyFont
                font.pixelSize: 14
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            GroupRoundButton {
                objectName: "groupRosterButton"
                icon: "assets/icons/ui/group.svg"
                hint: "Participants"
                badge: st.tileCount
                onTapped: view.openRoster()
            }
            GroupRoundButton {
                objectName: "groupAddPeopleButton"
                icon: "assets/icons/ui/person_add.svg"
                hint: "Add people"
                onTapped: view.addPeopleRequested()
            }
        }
    }

    // 4. The control bar: hanging up leaves the group.
    Item {
        id: controlSlot
        objectName: "groupControlBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: bar.height
        opacity: st.controlsVisible ? 1 : 0
        enabled: st.controlsVisible
        Behavior on opacity { NumberAnimation { duration: 250 } }
        CallControlBar {
            id: bar
            anchors.horizontalCenter: parent.horizontalCenter
            scale: Math.min(1, (view.width - 24) / Math.max(1, width))
            controls: ctl
            onMoreRequested: view.openSheet(moreSheet)
            onAudioRequested: view.openSheet(audioSheet)
            onHangUpRequested: st.leave()
            onUsed: st.scheduleControlsHide()
        }
    }

    // The reactions, over the grid and the bars; they never take input.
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
        onPickerRequested: view.openSheet(stickerPicker)
    }
    CallAudioSheet {
        id: audioSheet
        controls: ctl
        group: true
        onClosed: view.sheetClosed()
    }
    // The More sheet's share rows choose the screen or window here.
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

    // 5. The roster sheet: the call as it was when the sheet opened.
    function openRoster() {
        st.openRoster();
        rosterSheet.visible = true;
    }
    function closeRoster() {
        rosterSheet.visible = false;
        st.closeRoster();
    }
    Item {
        id: rosterSheet
        objectName: "groupRosterSheet"
        anchors.fill: parent
        visible: false
        MouseArea {
            anchors.fill: parent
            onClicked: view.closeRoster()
            Rectangle {
                anchors.fill: parent
                color: "#80000000"
            }
        }
        Rectangle {
            // Square bottom corners, as the call sheets have: the rounded
            // box reaches past the bottom edge.
            anchors.bottom: parent.bottom
            anchors.bottomMargin: -radius
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 560)
            height: Math.min(parent.height * 0.8, rosterColumn.implicitHeight + 32) + radius
            radius: 20
            color: "#1b1f24"
            MouseArea {
                anchors.fill: parent
            }
            Column {
                id: rosterColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 16
                spacing: 8
                Item {
                    width: parent.width
                    height: 36
                    Text {
                        objectName: "groupRosterTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "In this call (" + st.participantCount + ")"
                        color: view.ink
                        font.family: Ko.bodyFont
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                    }
                    Row {
                        objectName: "groupRosterAdd"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        CasoruIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "assets/icons/ui/person_add.svg"
                            size: 18
                            color: "#3ccf7a"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Add"
                            color: "#3ccf7a"
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        TapHandler {
                            onTapped: {
                                view.closeRoster();
                                view.addPeopleRequested();
                            }
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#33ffffff"
                }
                Repeater {
                    model: st.roster
                    delegate: Item {
                        id: row
                        required property string name
                        required property string initial
                        required property string subtitle
                        required property bool waiting
                        required property bool local
                        required property bool muted
                        objectName: "groupRosterRow"
                        width: rosterColumn.width
                        height: 52
                        Rectangle {
                            id: rowAvatar
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            radius: 20
                            color: "#2a3038"
                            Text {
                                anchors.centerIn: parent
                                visible: !row.local
                                text: row.initial
                                textFormat: Text.PlainText
                                color: view.ink
                                font.family: Ko.bodyFont
                                font.pixelSize: 17
                                font.weight: Font.Bold
                            }
                            CasoruIcon {
                                anchors.centerIn: parent
                                visible: row.local
                                source: "assets/icons/ui/person.svg"
                                size: 22
                                color: view.ink
                            }
                        }
                        Column {
                            anchors.left: rowAvatar.right
                            anchors.leftMargin: 12
                            anchors.right: rowMuted.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                width: parent.width
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: view.ink
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                            }
                            Text {
                                objectName: "groupRosterSubtitle"
                                visible: row.subtitle !== ""
                                text: row.subtitle
                                color: row.waiting ? view.waiting : view.inkMuted
                                font.family: Ko.bodyFont
                                font.pixelSize: 13
                            }
                        }
                        CasoruIcon {
                            id: rowMuted
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.muted
                            source: "assets/icons/ui/tile_mic_off.svg"
                            size: 18
                            color: view.inkMuted
                        }
                    }
                }
            }
        }
    }

    component GroupRoundButton: Rectangle {
        id: button
        property string icon
        property string hint
        property int badge: 0
        signal tapped()
        width: 44
        height: 44
        radius: 22
        color: area.pressed ? "#40ffffff" : "#cc1b1f24"
        CasoruIcon {
            anchors.centerIn: parent
            source: button.icon
            size: 22
            color: "#ffffff"
        }
        Rectangle {
            objectName: "roundButtonBadge"
            visible: button.badge > 0
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -4
            anchors.topMargin: -4
            width: Math.max(18, badgeText.implicitWidth + 8)
            height: 18
            radius: 9
            color: "#2f9e5b"
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: String(button.badge)
                color: "#ffffff"
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.tapped()
        }
        ToolTip.visible: area.containsMouse && button.enabled && button.hint !== ""
        ToolTip.text: button.hint
        ToolTip.delay: 600
    }
}
