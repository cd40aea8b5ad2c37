import QtQuick
import Casoru.Ui
// One answer of the incoming-call card: an icon and a label on a filled,
// rounded button that is always enabled.
Item {
    id: root
    property string label: ""
    property string icon: ""
    property color fill: Ko.primary
    property color ink: Ko.onPrimary
    signal activated()

    implicitHeight: 44
    height: 44
    scale: tap.pressed ? (Ko.s.pressGrow ? 1.04 : 0.96) : 1

    Rectangle {
        anchors.fill: parent
        radius: Ko.s.pill ? height / 2 : Math.min(Ko.s.controlRadius, height / 2)
        color: tap.pressed ? Ko.alpha(root.fill, 0.85) : root.fill
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        CasoruIcon {
            objectName: "buttonIcon"
            anchors.verticalCenter: parent.verticalCenter
            source: root.icon
            size: 18
            color: root.ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: Ko.headingFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: root.ink
        }
    }
    CasoruTap {
        id: tap
        onTapped: root.activated()
    }
    CasoruFocusRing {
        radius: Ko.s.pill ? root.height / 2 : Ko.s.controlRadius
        onActivated: root.activated()
    }
}
