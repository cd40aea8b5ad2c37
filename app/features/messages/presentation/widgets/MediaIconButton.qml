import QtQuick
import QtQuick.Controls as C
import Casoru.Ui

// A round white icon button for dark media pages and over pictures.
Rectangle {
    id: root
    property string icon: ""
    property string tooltip: ""
    property var action: null
    implicitWidth: 44
    implicitHeight: 44
    width: implicitWidth
    height: implicitHeight
    radius: width / 2
    color: tap.pressed ? Qt.rgba(1, 1, 1, 0.28) : (hover.hovered ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.35))
    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    CasoruIcon {
        anchors.centerIn: parent
        size: 22
        source: root.icon
        color: "white"
    }
    HoverHandler { id: hover }
    TapHandler {
        id: tap
        // The press is this button's alone: a tap on it over a picture must
        // not also reach the picture beneath (Retry would open the photo).
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            if (typeof root.action === "function")
                // qmllint: a callback the user of this item hands in: a function, or null.
                root.action() // qmllint disable type
        }
    }
    C.ToolTip.visible: hover.hovered && tooltip !== ""
    C.ToolTip.text: tooltip
    C.ToolTip.delay: 600
}
