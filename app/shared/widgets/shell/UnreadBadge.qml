import QtQuick
import Casoru.Services
import Casoru.Ui
import Casoru.Widgets
// An icon with the unread direct-message count on its corner: no badge
// below 1, the count below 100, "99+" from 100 upward.
Item {
    id: root
    property string icon: ""
    property real size: 25
    property color color: Ko.text
    readonly property string label: ShellFormat.badgeLabel(UnreadService.dmCount)
    objectName: "unreadBadge"
    implicitWidth: size
    implicitHeight: size
    MaterialIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.size
        color: root.color
    }
    CountBadge {
        label: root.label
        x: root.width - width / 2 + 2
        y: -height / 2 + 2
    }
}
