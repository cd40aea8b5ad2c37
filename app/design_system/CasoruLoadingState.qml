import QtQuick
import Casoru.Ui
// A centred spinner with a caption.
Column {
    property string caption: ""
    spacing: 14
    CasoruSpinner { size: 32; anchors.horizontalCenter: parent.horizontalCenter }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: parent.caption
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.family: Ko.bodyFont
        font.pixelSize: 13
        color: Ko.textMuted
    }
}
