import QtQuick
import Casoru.Ui
// A red count pill for the corner of an icon; hidden when `label` is empty.
Rectangle {
    id: badge
    property string label: ""
    property real fontSize: 9
    objectName: "countBadge"
    visible: label !== ""
    height: Math.max(14, countText.implicitHeight + 2)
    width: Math.max(14, countText.implicitWidth + 8)
    radius: 10
    color: Ko.danger
    Text {
        id: countText
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.label
        textFormat: Text.PlainText
        color: "white"
        font.family: Ko.bodyFont
        font.pixelSize: badge.fontSize
        font.weight: Font.Bold
    }
}
