import QtQuick
import Casoru.Ui
import "CasoruTones.js" as Tones

// A status pill: online, live (its dot breathes) or connecting.
Item {
    id: root
    property string status: "online"
    property string label: ""
    // A colour of its own instead of the status's (transparent: the status's).
    property color tone: "transparent"
    readonly property color statusColor: tone.a > 0 ? tone : Tones.statusColor(Ko, status)
    readonly property bool daylight: Ko.s.design === 1
    readonly property real radius: daylight ? Ko.s.controlRadius : height / 2
    readonly property string shownLabel: Ko.s.trackedLabels ? label.toUpperCase() : label

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    CasoruShadow {
        anchors.fill: parent
        visible: root.status === "live" && Ko.s.glow
        shadow: ({ color: Ko.alpha(root.statusColor, 0.4), dx: 0, dy: 0, blur: 12, spread: 0 })
        radius: root.radius
    }
    Rectangle {
        objectName: "pillBody"
        anchors.fill: parent
        radius: root.radius
        color: root.daylight ? Ko.surface : Ko.alpha(root.statusColor, 0.14)
        border.color: root.daylight ? Ko.alpha(root.statusColor, 0.6) : "transparent"
        border.width: root.daylight ? 1 : 0
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            id: dot
            width: 8
            height: 8
            radius: 4
            color: root.statusColor
            anchors.verticalCenter: parent.verticalCenter
            // Made the first time the pill is live; gone with the pill.
            Loader {
                active: root.status === "live"
                sourceComponent: SequentialAnimation {
                    running: !CasoruTheme.reduceMotion
                    loops: Animation.Infinite
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    NumberAnimation { target: dot; property: "opacity"; from: 1; to: 0.25; duration: 1100; easing.type: Easing.InOutSine } // qmllint disable unqualified
                    NumberAnimation { target: dot; property: "opacity"; from: 0.25; to: 1; duration: 1100; easing.type: Easing.InOutSine } // qmllint disable unqualified
                }
                onActiveChanged: if (!active) dot.opacity = 1
            }
        }
        Text {
            text: root.shownLabel
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: Ko.s.trackedLabels ? 0.6 : 0
            color: root.statusColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
