import QtQuick
import Casoru.Ui

// One use case of the local AI hub: its icon on a tile of its colour, its
// title and a two-line subtitle. The whole card takes the tap.
KoSurface {
    id: root
    // {task, title, subtitle, icon, color}
    property var def: ({})
    signal tap()

    objectName: "UseCaseCard_" + (def.task || "")
    padding: 16
    action: function () { root.tap() }

    Column {
        width: parent.width
        spacing: 10
        Rectangle {
            objectName: "useCaseTile"
            width: 48
            height: 48
            radius: 12
            color: Qt.rgba(tint.r, tint.g, tint.b, 28 / 255)
            readonly property color tint: root.def.color || Ko.primary
            Text {
                anchors.centerIn: parent
                text: root.def.icon || ""
                textFormat: Text.PlainText
                font.family: "Material Icons"
                font.pixelSize: 28
                color: Ko.dark ? Qt.lighter(parent.tint, 1.6) : parent.tint
            }
        }
        Text {
            objectName: "useCaseTitle"
            width: parent.width
            text: root.def.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Ko.text
        }
        Text {
            objectName: "useCaseSubtitle"
            width: parent.width
            text: root.def.subtitle || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
    }
}
