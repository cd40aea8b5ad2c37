import QtQuick
import Casoru.Ui
// A centred empty state: icon in a circle, title, subtitle and an action.
Item {
    id: root
    property string title: ""
    property string subtitle: ""
    property string icon: ""
    property Item actionButton: null
    implicitWidth: col.implicitWidth + 56
    implicitHeight: col.implicitHeight + 56
    Column {
        id: col
        anchors.centerIn: parent
        spacing: 0
        width: Math.min(320, root.width - 56)
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76
            height: 76
            radius: 38
            color: Ko.surfaceAlt
            CasoruIcon { anchors.centerIn: parent; source: root.icon; size: 36; color: Ko.textMuted }
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Ko.bodyFont
            font.pixelSize: 17
            font.weight: Font.Bold
            color: Ko.text
        }
        Item { width: 1; height: 6; visible: root.subtitle !== "" }
        Text {
            visible: root.subtitle !== ""
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: Ko.bodyFont
            font.pixelSize: 14
            color: Ko.textMuted
        }
        Item { width: 1; height: 18; visible: root.actionButton !== null }
        Item {
            id: slot
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.actionButton ? root.actionButton.width : 0
            height: root.actionButton ? root.actionButton.height : 0
            visible: root.actionButton !== null
            Component.onCompleted: if (root.actionButton) root.actionButton.parent = slot
        }
    }
}
