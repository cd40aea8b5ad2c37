import QtQuick
import Casoru.Ui
// A radio button: selected when its value equals the group's. A tap calls
// changeAction(value), also when already selected.
Item {
    id: root
    property var value
    property var groupValue
    property var changeAction: null
    readonly property bool selected: value === groupValue

    implicitWidth: 22
    implicitHeight: 30
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Ko.alpha(Ko.primary, 0.12)
        opacity: tap.pressed ? 1 : 0
    }
    Rectangle {
        objectName: "radioRing"
        width: 22
        height: 22
        radius: 11
        anchors.centerIn: parent
        color: "transparent"
        border.width: 2
        border.color: root.selected ? Ko.primary : Ko.borderStrong
        Behavior on border.color { enabled: !CasoruTheme.reduceMotion; ColorAnimation { duration: 140 } }
        Rectangle {
            objectName: "radioDot"
            anchors.centerIn: parent
            width: root.selected ? 12 : 0
            height: width
            radius: width / 2
            color: Ko.primary
            Behavior on width { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 140 } }
        }
    }
    CasoruTap {
        id: tap
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTapped: if (typeof root.changeAction === "function") root.changeAction(root.value) // qmllint disable type
    }
    CasoruFocusRing {
        enabled: typeof root.changeAction === "function"
        radius: 8
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.changeAction(root.value) // qmllint disable type
    }
}
