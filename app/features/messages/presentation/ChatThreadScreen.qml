import QtQuick
import Casoru.Core
import Casoru.Ui
import Casoru.Features

// The page of an open chat, pushed over the messages screen: its name and a
// way back, and the thread pane of the screen state that pushed it. It keeps
// nothing of its own and leaves when that state is gone.
Rectangle {
    id: root
    property var route
    readonly property var screenState: route && route.screenArgs ? route.screenArgs.screenState : null
    objectName: "ChatThreadScreen"
    color: Ko.bg

    onScreenStateChanged: if (!screenState) Qt.callLater(leave)
    function leave() {
        if (Navigator.top && Navigator.top.name === "/dashboard/messages/thread" && Navigator.canPop())
            Navigator.pop()
    }
    Connections {
        target: root.screenState
        function onScreenAliveChanged() { if (!root.screenState.screenAlive) Qt.callLater(root.leave) }
    }

    CasoruAppBar {
        id: bar
        objectName: "chatThreadAppBar"
        width: parent.width
        title: root.screenState && root.screenState.thread ? root.screenState.thread.activeChatName : ""
        canGoBack: true
    }
    ChatThreadPane {
        objectName: "chatThreadPane"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        screenState: root.screenState
    }
}
