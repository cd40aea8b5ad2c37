import QtQuick
import Casoru.Ui

// Why a permission is wanted, before it is asked for: yes, or "Not now".
Column {
    id: body
    property var sheet
    property string icon: ""
    property string heading: ""
    property string text: ""
    property string yesLabel: ""
    objectName: "prepromptSheet"
    width: parent ? parent.width : 0
    spacing: 12

    CasoruIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        source: body.icon
        size: 48
        color: Ko.primary
    }
    Text {
        objectName: "prepromptTitle"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: body.heading
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.text
        font.family: Ko.bodyFont
        font.pixelSize: 16
        font.weight: Font.Bold
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: body.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    Item { width: 1; height: 4 }
    CasoruButton {
        objectName: "prepromptYes"
        width: parent.width
        label: body.yesLabel
        // qmllint: the sheet hands itself in as a plain object.
        action: function () { body.sheet.finish(true) } // qmllint disable unqualified
    }
    CasoruButton {
        objectName: "prepromptNotNow"
        width: parent.width
        label: "Not now"
        variant: "ghost"
        // qmllint: the sheet hands itself in as a plain object.
        action: function () { body.sheet.finish(false) } // qmllint disable unqualified
    }
}
