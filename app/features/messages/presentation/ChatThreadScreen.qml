import QtQuick
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// The page of an open chat, pushed over the messages screen. It owns no
// conversation state: everything comes from its host, read again on every
// rebuild tick (the title block also on the peer's typing and presence).
// What it last built stays on screen while its route leaves or after the
// screen state has gone; then it asks to be popped. During a call the call
// view takes the whole page.
Rectangle {
    id: root
    property var route
    readonly property var host: route && route.screenArgs ? route.screenArgs.host : null
    readonly property bool live: host !== null && host !== undefined && host.alive
    readonly property bool activeRoute: route !== undefined && route !== null && !route.leaving && Navigator.top === route

    // The last page built.
    property string overrideKind: ""
    property bool callShowing: false
    property var callPeer: ({})
    property bool selectionMode: false
    property int selectedCount: 0
    property var menu: []
    property string name: ""
    property string avatarSource: ""
    property string avatarInitial: ""
    property bool online: false
    property var subtitle: ({ kind: "none", text: "", isOnline: false })
    property var profile: ({})

    objectName: "ChatThreadScreen"
    color: overrideKind !== "" ? "black" : Ko.bg
    focus: true

    function rebuild() {
        if (!root.live || !root.activeRoute)
            return
        root.overrideKind = host.fullScreenOverride()
        if (root.overrideKind !== "") {
            root.callShowing = host.isCallShowing()
            root.callPeer = host.callPeer()
            // qmllint: Qt.callLater is a function; this qmllint types it as a value.
            Qt.callLater(root.overrideShown) // qmllint disable type
            return
        }
        root.selectionMode = host.isSelectionMode()
        root.selectedCount = host.selectedCount()
        root.menu = host.menuActions()
        root.rebuildTitle()
    }
    function rebuildTitle() {
        if (!root.live || !root.activeRoute)
            return
        root.name = host.displayName()
        root.avatarSource = host.avatarSource()
        root.avatarInitial = host.avatarInitial()
        root.online = host.isPeerOnline()
        root.subtitle = host.subtitle()
    }
    function overrideShown() {
        if (root.live && root.overrideKind !== "")
            host.fullScreenShown()
    }
    // A back gesture: refused in selection mode (which it leaves) and during
    // a call on screen (which it minimises); otherwise the page goes.
    function back() {
        if (root.live && host.refuseBack())
            return
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        if (Navigator.top === root.route && Navigator.canPop()) // qmllint disable unqualified
            Navigator.pop()
    }
    function leave() {
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        if (Navigator.top === root.route && Navigator.canPop()) // qmllint disable unqualified
            Navigator.pop()
    }
    function showProfile(details) {
        root.profile = details
        // Keys come back to the page once the sheet is gone.
        CasoruBottomSheet.show(root, "", profileSheet).then(function () { root.forceActiveFocus() })
    }

    Component.onCompleted: rebuild()
    onActiveRouteChanged: rebuild()
    Connections {
        target: root.host
        function onRebuildTickChanged() { root.rebuild() }
        function onPeerActivityChanged() { root.rebuildTitle() }
        function onAliveChanged() { if (!root.host.alive) Qt.callLater(root.leave) }
        function onProfileRequested(details) { root.showProfile(details) }
    }
    // qmllint: Qt.callLater is a function; this qmllint types it as a value.
    onHostChanged: if (!host) Qt.callLater(leave) // qmllint disable type

    Keys.onEscapePressed: function (event) {
        // Not taken: the navigator goes back.
        event.accepted = root.live && host.refuseBack()
    }

    Item {
        id: page
        objectName: "chatThreadPage"
        anchors.fill: parent
        visible: root.overrideKind === ""

        ChatThreadHeader {
            id: header
            visible: !root.selectionMode
            width: parent.width
            displayName: root.name
            avatarSource: root.avatarSource
            avatarInitial: root.avatarInitial
            online: root.online
            subtitleKind: root.subtitle.kind
            subtitleText: root.subtitle.text
            subtitleOnline: root.subtitle.isOnline
            menuActions: root.menu
            onBackRequested: root.back()
            onTitleTapped: if (root.live) root.host.openProfile()
            onVoiceCallRequested: if (root.live) root.host.voiceCall()
            onVideoCallRequested: if (root.live) root.host.videoCall()
            onMenuChosen: function (index) { if (root.live) root.host.runMenuAction(index) }
        }
        ChatThreadSelectionBar {
            visible: root.selectionMode
            width: parent.width
            count: root.selectedCount
            onCancelRequested: if (root.live) root.host.exitSelection()
            onCopyRequested: if (root.live) root.host.copySelected()
            onForwardRequested: if (root.live) root.host.forwardSelected()
            onStarRequested: if (root.live) root.host.starSelected()
            onDeleteRequested: if (root.live) root.host.deleteSelected()
        }
        ChatThreadPane {
            id: pane
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            screenState: root.live ? root.host.screenState : null
        }
        ChatScrollToBottomFab {
            fab: root.live ? root.host.scrollFab : null
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 98
            onTapped: if (root.live) root.host.scrollToBottom()
        }
    }

    // The call view while a call is on screen; back minimises it.
    MessagesCallViews {
        objectName: "chatThreadCallView"
        anchors.fill: parent
        visible: root.overrideKind === "call"
        shown: visible
        screen: root.live ? root.host.screenState : null
        peerName: root.callPeer.name !== undefined ? root.callPeer.name : ""
        peerAvatarUrl: root.callPeer.pictureUrl !== undefined ? root.callPeer.pictureUrl : ""
        onMinimizeRequested: root.back()
        onHangUpRequested: root.host.endCall()
    }

    Component {
        id: profileSheet
        Column {
            objectName: "peerProfileSheet"
            property var sheet
            spacing: 0
            CasoruAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 80
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                initials: root.profile.initial || "" // qmllint disable unqualified
                picture: root.profile.avatarSource || "" // qmllint disable unqualified
                roundPicture: true
            }
            Item { width: 1; height: 12 }
            Text {
                objectName: "profileName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.profile.name || "" // qmllint disable unqualified
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Ko.text
            }
            Text {
                objectName: "profileEmail"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: (root.profile.email || "") !== "" // qmllint disable unqualified
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.profile.email || "" // qmllint disable unqualified
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Ko.bodyFont
                font.pixelSize: 13
                color: Ko.textMuted
            }
            Text {
                objectName: "profilePresence"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: (root.profile.presence || "") !== "" // qmllint disable unqualified
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                text: root.profile.presence || "" // qmllint disable unqualified
                textFormat: Text.PlainText
                font.family: Ko.bodyFont
                font.pixelSize: 13
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                color: root.profile.online ? Ko.success : Ko.textMuted // qmllint disable unqualified
            }
        }
    }
}
