import QtQuick
import Casoru.Ui
// A text chat bubble; the user's own at the right, replies at the left.
// Persian and Arabic text takes its font and runs right to left.
Item {
    id: root
    property string text: ""
    property bool mine: false
    readonly property bool horizon: Ko.s.design === 4
    readonly property bool daylight: Ko.s.design === 1
    readonly property real big: horizon ? 22 : 16
    readonly property real small: horizon ? 8 : 4
    readonly property bool rtl: CasoruScriptText.usesRtlScript(text)
    readonly property string family: CasoruScriptText.familyFor(text, Ko.bodyFont)
    readonly property bool gradient: mine && !daylight

    width: parent ? parent.width : 320
    height: bubble.height + 8
    Item {
        id: bubble
        objectName: "bubble"
        y: 4
        width: Math.min(280, label.implicitWidth + 28)
        height: label.implicitHeight + 20
        x: root.mine ? root.width - width : 0
        CasoruGradientRect {
            objectName: "bubbleFill"
            anchors.fill: parent
            corners: root.mine ? [root.big, root.big, root.small, root.big] : [root.big, root.big, root.big, root.small]
            colors: root.gradient ? [Ko.gradientStart, Ko.gradientMid, Ko.gradientEnd]
                  : root.mine ? [Ko.primary] : [Ko.surfaceAlt]
            begin: Qt.point(-1, -1)
            end: Qt.point(1, 1)
            borderColor: !root.mine && root.daylight ? Ko.border : "transparent"
            borderWidth: !root.mine && root.daylight ? Ko.s.borderWidth : 0
        }
        Text {
            id: label
            objectName: "bubbleText"
            x: 14
            y: 10
            width: Math.min(implicitWidth, 280 - 28)
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: root.family
            font.pixelSize: 15
            color: root.mine ? Ko.onPrimary : Ko.text
            horizontalAlignment: root.rtl ? Text.AlignRight : Text.AlignLeft
            LayoutMirroring.enabled: root.rtl
        }
    }
}
