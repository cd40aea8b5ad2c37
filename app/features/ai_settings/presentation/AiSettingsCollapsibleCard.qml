import QtQuick
import Casoru.Ui

// A flat bordered card whose body opens under its title row. It never keeps
// its own open state: `open` comes from the screen's state and every tap
// asks `toggled`, so a rebuilt card opens as it was.
Rectangle {
    id: card
    default property alias body: content.data
    property string title: ""
    property string icon: ""
    property bool open: false
    signal toggled(bool open)
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: Ko.s.cardRadius
    color: Ko.surface
    border.color: Ko.border
    border.width: 1
    clip: true

    Column {
        id: column
        width: parent.width
        Item {
            objectName: "collapsibleHeader"
            width: parent.width
            height: 56
            CasoruIcon {
                id: lead
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                source: card.icon
                size: 22
                color: Ko.primary
            }
            Text {
                anchors.left: lead.right
                anchors.leftMargin: 14
                anchors.right: chevron.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.Bold
            }
            CasoruIcon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/expand_more.svg"
                size: 22
                color: Ko.textMuted
                rotation: card.open ? 180 : 0
                Behavior on rotation { enabled: !CasoruTheme.reduceMotion; NumberAnimation { duration: 160 } }
            }
            CasoruTap {
                onTapped: card.toggled(!card.open)
            }
            CasoruFocusRing {
                radius: 8
                onActivated: card.toggled(!card.open)
            }
        }
        Column {
            id: content
            objectName: "collapsibleBody"
            visible: card.open
            x: 16
            width: parent.width - 32
            bottomPadding: 16
            spacing: 12
        }
    }
}
