import QtQuick
import Casoru.Ui
import Casoru.Features

// A bubble that can be dragged sideways to reply: toward the left for the
// user's own bubbles, the right for others, at most 88 px; past the
// threshold a reply badge fills in and letting go replies. Disabled, it
// takes no part in horizontal drags.
Item {
    id: root
    default property alias content: holder.data
    property bool isMine: false
    property real threshold: 64
    signal reply()
    readonly property alias tracker: swipe

    objectName: "swipeToReply"
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    SwipeToReplyTracker {
        id: swipe
        isMine: root.isMine
        threshold: root.threshold
        enabled: root.enabled
        onReplied: root.reply()
    }

    Rectangle {
        id: badge
        objectName: "swipeReplyBadge"
        visible: swipe.offset > 0
        opacity: swipe.badgeOpacity
        width: 28
        height: 28
        radius: 14
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: root.isMine ? parent.right : undefined
        anchors.left: root.isMine ? undefined : parent.left
        color: swipe.crossed ? Ko.primary : Ko.alpha(Ko.primary, 0.25)
        CasoruIcon {
            anchors.centerIn: parent
            source: "qrc:/assets/icons/ui/reply.svg"
            size: 16
            color: swipe.crossed ? Ko.onPrimary : Ko.primary
        }
    }
    Item {
        id: holder
        x: swipe.shift
        width: root.width
        height: root.height
    }
    DragHandler {
        id: drag
        enabled: root.enabled
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        property real lastX: 0
        onActiveChanged: {
            if (active) {
                lastX = centroid.position.x
            } else {
                swipe.dragEnd()
            }
        }
        onCentroidChanged: {
            if (!active)
                return
            swipe.dragUpdate(centroid.position.x - lastX)
            lastX = centroid.position.x
        }
        onCanceled: swipe.dragCancel()
    }
}
