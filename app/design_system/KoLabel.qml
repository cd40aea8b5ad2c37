import QtQuick
import Casoru.Ui
// A small section label: capitals and wide spacing in designs with tracked labels.
Text {
    property string label: ""
    text: Ko.s.trackedLabels ? label.toUpperCase() : label
    textFormat: Text.PlainText
    font.family: Ko.headingFont
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: Ko.s.trackedLabels ? 0.8 : 0.2
    color: Ko.textMuted
}
