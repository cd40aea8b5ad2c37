import QtQuick
import Casoru.Ui
import Casoru.Widgets
// A Material icon by name ("home_outlined", "videocam"), drawn from the
// Material Icons font in `color`.
Text {
    property string name: ""
    property real size: 24
    objectName: "icon:" + name
    text: ShellFormat.glyph(name)
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: size
    color: Ko.text
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
