import QtQuick
import Casoru
import "CasoruTones.js" as Tones

// A chip: tinted in its tone when selected, neutral otherwise.
Item {
    id: root
    property string label: ""
    property string icon: ""
    property bool selected: false
    property var action: null
    property string tone: "primary"
    readonly property color toneColor: Tones.toneColor(ko, tone)
    readonly property color fillColor: selected ? ko.alpha(toneColor, 0.16) : ko.surfaceAlt
    readonly property color borderColor: selected ? toneColor : ko.border
    readonly property color contentColor: selected ? toneColor : ko.text
    readonly property real radius: ko.s.design === 1 ? ko.s.controlRadius : height / 2

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    CasoruShadow {
        anchors.fill: parent
        visible: root.selected && ko.s.glow
        shadow: ({ color: ko.alpha(root.toneColor, 0.3), dx: 0, dy: 0, blur: 10, spread: 0 })
        radius: root.radius
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.fillColor
        border.color: root.borderColor
        border.width: ko.s.borderWidth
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
            font.family: ko.bodyFont
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.contentColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    TapHandler { onTapped: if (typeof root.action === "function") root.action() }
}
