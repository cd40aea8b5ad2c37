import QtQuick
import Casoru.Ui

// The AI chat room's placeholder while a room loads: five shimmering
// bubbles taking turns left and right like a conversation.
ListView {
    id: skeleton
    objectName: "AiChatLoadingSkeleton"
    clip: true
    leftMargin: 16
    rightMargin: 16
    topMargin: 16
    bottomMargin: 16
    interactive: true
    model: [
        { right: false, w: 220 },
        { right: true, w: 160 },
        { right: false, w: 240 },
        { right: true, w: 120 },
        { right: false, w: 200 }
    ]
    delegate: Item {
        required property var modelData
        required property int index
        objectName: "aiSkeletonBubble:" + index
        width: ListView.view ? ListView.view.width - 32 : 0
        height: 44 + 12
        CasoruSkeleton {
            objectName: "aiSkeletonBlock"
            y: 6
            x: parent.modelData.right ? parent.width - width : 0
            width: parent.modelData.w
            height: 44
            radius: 16
        }
    }
}
