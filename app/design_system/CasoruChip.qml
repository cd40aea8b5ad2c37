import QtQuick
import Casoru.Ui
import "CasoruTones.js" as Tones

// A chip: tinted in its tone when selected, neutral otherwise.
Item {
    id: root
    property string label: ""
    property string icon: ""
    property bool selected: false
    property var action: null
    property string tone: "primary"
    readonly property color toneColor: Tones.toneColor(Ko, tone)
    readonly property color fillColor: selected ? Ko.alpha(toneColor, 0.16) : Ko.surfaceAlt
    readonly property color borderColor: selected ? toneColor : Ko.border
    readonly property color contentColor: selected ? toneColor : Ko.text
    readonly property real radius: Ko.s.design === 1 ? Ko.s.controlRadius : height / 2

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    CasoruShadow {
        anchors.fill: parent
        visible: root.selected && Ko.s.glow
        shadow: ({ color: Ko.alpha(root.toneColor, 0.3), dx: 0, dy: 0, blur: 10, spread: 0 })
        radius: root.radius
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.fillColor
        border.color: root.borderColor
        border.width: Ko.s.borderWidth
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        CasoruIcon {
            visible: root.icon !== ""
            source: root.icon
            size: 15
            color: root.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: root.label
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    // qmllint: a callback the user of this item hands in: a function, or null.
    CasoruTap { onTapped: if (typeof root.action === "function") root.action() } // qmllint disable type
    CasoruFocusRing {
        enabled: typeof root.action === "function"
        radius: root.radius
        // qmllint: a callback the user of this item hands in: a function, or null.
        onActivated: root.action() // qmllint disable type
    }
}
