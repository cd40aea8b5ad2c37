import QtQuick
import Casoru.Ui

// The small picture of a socket's icon key: green while the socket is on,
// muted while it is off. An absent or unknown key shows the socket.
Item {
    id: root
    property var iconKey: null
    property bool on: false
    // Accepted for callers that pass them; the picture stays 16 x 16.
    property real size: 16
    property int fit: 0
    readonly property string asset: CasoruDeviceIcons.asset(typeof iconKey === "string" ? iconKey : "")
    readonly property color tint: on ? Ko.success : Ko.textMuted
    implicitWidth: 16
    implicitHeight: 16
    CasoruIcon {
        objectName: "socketIconPicture"
        anchors.centerIn: parent
        size: 16
        source: root.asset
        color: root.tint
    }
}
