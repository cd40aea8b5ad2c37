import QtQuick
import Casoru.Ui
import "CasoruTones.js" as Tones

// A count badge (the system shows it in the alert tone).
Rectangle {
    id: root
    property string text: ""
    property string tone: "alert"
    readonly property color toneColor: Tones.toneColor(Ko, tone)
    width: Math.max(18, label.implicitWidth + 12)
    height: label.implicitHeight + 4
    radius: height / 2
    color: tone === "alert" ? Ko.danger : toneColor
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 11
        font.weight: Font.Bold
        color: root.tone === "alert" ? Ko.onDanger : Ko.onPrimary
    }
}
