import QtQuick
import Casoru.Ui
// The design system's switch. A tap calls changeAction(!value); without an
// action it ignores taps and looks the same.
Item {
    id: root
    property bool value: false
    property var changeAction: null

    implicitWidth: 50
    implicitHeight: 28
    Rectangle {
        objectName: "switchTrack"
        anchors.fill: parent
        radius: height / 2
        color: root.value ? Ko.toggleOn : Ko.track
        Behavior on color { enabled: !CasoruTheme.reduceMotion; ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Rectangle {
            objectName: "switchThumb"
            width: 22
            height: 22
            radius: 11
            y: 3
            x: root.value ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        }
    }
    CasoruTap {
        enabled: typeof root.changeAction === "function"
        // qmllint: a callback the user of this item hands in: a function, or null.
        onTapped: root.changeAction(!root.value) // qmllint disable type
    }
    CasoruFocusRing {
        objectName: "switchFocus"
        enabled: typeof root.changeAction === "function"
        radius: height / 2
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.changeAction(!root.value) // qmllint disable type
    }
}
