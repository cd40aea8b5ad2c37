import QtQuick
import Casoru.Ui
// A labelled progress bar; the percentage is not limited, the bar is.
Column {
    id: root
    property real value: 0
    property string label: ""
    readonly property string percentText: Math.round(value * 100) + "%"
    readonly property real shown: Math.max(0, Math.min(1, value))
    width: 280
    spacing: 6
    Item {
        width: parent.width
        height: Math.max(l.implicitHeight, p.implicitHeight)
        Text {
            id: l
            text: root.label
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
        Text {
            id: p
            objectName: "progressPercent"
            anchors.right: parent.right
            text: root.percentText
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.text
        }
    }
    Rectangle {
        width: parent.width
        height: 8
        radius: 4
        color: Ko.track
        Rectangle {
            objectName: "progressFill"
            width: parent.width * root.shown
            height: parent.height
            radius: 4
            color: Ko.primary
            visible: width > 0
        }
    }
}
