import QtQuick
import Casoru.Ui
// One choice of a preference page: icon tile, title, an optional description
// and, when chosen, a check mark.
Item {
    id: row
    property string icon: ""
    property string title: ""
    property string description: ""
    property bool selected: false
    property var action: null
    implicitHeight: Math.max(40, texts.implicitHeight) + 24
    height: implicitHeight
    Rectangle {
        anchors.fill: parent
        color: Ko.alpha(Ko.text, 0.06)
        opacity: tap.pressed ? 1 : 0
    }
    Rectangle {
        id: tile
        x: 16
        width: 36
        height: 36
        radius: 8
        anchors.verticalCenter: parent.verticalCenter
        color: Ko.primarySoft
        CasoruIcon { anchors.centerIn: parent; source: row.icon; size: 19; color: Ko.primary }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 14
        anchors.right: mark.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Ko.text
        }
        Text {
            visible: row.description !== ""
            width: parent.width
            text: row.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
    }
    CasoruIcon {
        id: mark
        objectName: "choiceCheck"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: row.selected
        source: "assets/icons/ui/check.svg"
        size: 22
        color: Ko.success
    }
    CasoruTap {
        id: tap
        // qmllint: a callback the user of this item hands in.
        onTapped: if (typeof row.action === "function") row.action() // qmllint disable type
    }
}
