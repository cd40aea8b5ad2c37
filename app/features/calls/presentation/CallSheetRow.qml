import QtQuick
import Casoru.Ui
// A full-width row of a call sheet: a leading icon, the title with its
// subtitle below it in a dimmer text, and an optional trailing icon.
Rectangle {
    id: row
    property string title
    property string subtitle
    property string icon
    property string trailingIcon
    property color tint: "#ffffff"
    property color fill: "transparent"
    property color outline: "transparent"
    signal tapped()

    width: parent ? parent.width : 320
    height: Math.max(56, texts.implicitHeight + 20)
    radius: 12
    color: area.pressed ? "#1fffffff" : (area.containsMouse ? "#0fffffff" : fill)
    border.color: outline
    border.width: outline.a > 0 ? 1 : 0
    Accessible.role: Accessible.Button
    Accessible.name: title

    CasoruIcon {
        id: lead
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: row.icon
        size: 22
        color: row.tint
        visible: row.icon !== ""
    }
    Column {
        id: texts
        anchors.left: lead.visible ? lead.right : parent.left
        anchors.leftMargin: 14
        anchors.right: trail.visible ? trail.left : parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "sheetRowTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.tint
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "sheetRowSubtitle"
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "#9aa3ad"
            font.family: Ko.bodyFont
            font.pixelSize: 13
        }
    }
    CasoruIcon {
        id: trail
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        source: row.trailingIcon
        size: 20
        color: row.tint
        visible: row.trailingIcon !== ""
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.tapped()
    }
}
