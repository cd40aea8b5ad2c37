import QtQuick
import Casoru.Ui
import "CasoruTones.js" as Tones

// A notice box in a tone, with an optional title and action button.
Rectangle {
    id: root
    property string text: ""
    property string title: ""
    property string tone: "info"
    property string icon: ""
    property Item actionButton: null
    readonly property color toneColor: Tones.toneColor(Ko, tone)
    readonly property string shownIcon: icon !== "" ? icon : "assets/icons/ui/info_outline.svg"

    width: 320
    height: content.implicitHeight + 28
    radius: Ko.s.cardRadius
    color: Ko.alpha(toneColor, 0.1)
    border.color: Ko.alpha(toneColor, 0.4)
    border.width: Ko.s.borderWidth
    Row {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12
        CasoruIcon { objectName: "bannerIcon"; source: root.shownIcon; size: 20; color: root.toneColor }
        Column {
            width: parent.width - 32
            spacing: 2
            Text {
                visible: root.title !== ""
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Ko.text
            }
            Text {
                width: parent.width
                text: root.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Ko.bodyFont
                font.pixelSize: 14
                color: Ko.alpha(Ko.text, 0.85)
            }
            Item { width: 1; height: 8; visible: root.actionButton !== null }
            Item {
                id: buttonSlot
                width: root.actionButton ? root.actionButton.width : 0
                height: root.actionButton ? root.actionButton.height : 0
                visible: root.actionButton !== null
                Component.onCompleted: if (root.actionButton) root.actionButton.parent = buttonSlot
            }
        }
    }
}
