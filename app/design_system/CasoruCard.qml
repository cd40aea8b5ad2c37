import QtQuick
import Casoru.Ui
// A titled card on a KoSurface.
KoSurface {
    id: card
    default property alias body: bodyColumn.data
    property string title: ""
    property string subtitle: ""
    padding: 16
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        width: parent.width
        spacing: 0
        Text {
            objectName: "cardTitle"
            visible: card.title !== ""
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 16
            font.weight: Font.Bold
            color: Ko.text
        }
        Text {
            objectName: "cardSubtitle"
            visible: card.title !== "" && card.subtitle !== ""
            width: parent.width
            topPadding: 2
            text: card.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.textMuted
        }
        Item { objectName: "cardGap"; visible: card.title !== ""; width: 1; height: 12 }
        Column {
            id: bodyColumn
            objectName: "cardBody"
            width: parent.width
        }
    }
}
