import QtQuick
import Casoru.Ui
// A small rounded label for a row's state: the label when one is given,
// otherwise "—" while unknown, else "On" or "Off". Only a known "on" takes
// the success colour, so a state not yet known never reads as good news.
Rectangle {
    id: root
    property bool on: false
    property string label: ""
    property bool unknown: false
    readonly property string shownText: label !== "" ? label : (unknown ? "\u2014" : (on ? "On" : "Off"))
    readonly property color tone: on && !unknown ? Ko.success : Ko.textMuted

    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 8
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Ko.alpha(tone, 0.14)
    Text {
        id: text
        objectName: "pillText"
        anchors.centerIn: parent
        text: root.shownText
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 12
        font.weight: Font.Bold
        color: root.tone
    }
}
