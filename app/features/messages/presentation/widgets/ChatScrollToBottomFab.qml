import QtQuick
import Casoru.Ui

// The round button that takes the timeline back to its newest message, with
// the count of messages that came in while the user read older ones.
Item {
    id: root
    property var fab: null
    signal tapped()
    objectName: "chatScrollToBottomFab"
    width: 44
    height: 44
    visible: fab !== null && fab.visible

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Ko.surface
        border.color: Ko.border
        border.width: 1
        CasoruIcon {
            anchors.centerIn: parent
            size: 22
            source: "assets/icons/ui/arrow_down.svg"
        }
    }
    Rectangle {
        objectName: "chatScrollToBottomBadge"
        visible: root.fab !== null && root.fab.unseenCount > 0
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -6
        anchors.rightMargin: -6
        height: 20
        width: Math.max(20, badgeText.implicitWidth + 10)
        radius: 10
        color: Ko.accent
        Text {
            id: badgeText
            objectName: "chatScrollToBottomBadgeText"
            anchors.centerIn: parent
            text: root.fab ? root.fab.badgeText : ""
            color: "white"
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
    TapHandler {
        onTapped: root.tapped()
    }
}
