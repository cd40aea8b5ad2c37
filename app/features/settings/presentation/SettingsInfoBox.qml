import QtQuick
import Casoru.Ui
// The explanatory box at the top of a preference page: an icon and a text.
KoSurface {
    id: box
    property string icon: "assets/icons/ui/info_outline.svg"
    property string text: ""
    padding: 14
    Row {
        width: box.width - 2 * box.padding
        spacing: 12
        CasoruIcon { id: glyph; source: box.icon; size: 20; color: Ko.primary }
        Text {
            width: parent.width - glyph.width - parent.spacing
            text: box.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Ko.bodyFont
            font.pixelSize: 13
            color: Ko.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
