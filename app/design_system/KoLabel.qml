import QtQuick
import Casoru

// A small section label: capitals and wide spacing in designs with tracked labels.
Text {
    property string label: ""
    text: ko.s.trackedLabels ? label.toUpperCase() : label
    textFormat: Text.PlainText
    font.family: ko.headingFont
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: ko.s.trackedLabels ? 0.8 : 0.2
    color: ko.textMuted
}
