import QtQuick
import Casoru.Ui
// A labelled progress bar; the percentage is not limited, the bar is.
// Without the label row it is a bare bar (`showText: false`); `indeterminate`
// runs a segment back and forth for a value that is not known.
Column {
    id: root
    property real value: 0
    property string label: ""
    property bool showText: true
    property real barHeight: 8
    property color fillColor: Ko.primary
    property color trackColor: Ko.track
    property bool indeterminate: false
    // How long the fill takes to reach a new value; 0 (or a desktop that
    // asks for less motion): at once.
    property int animationMs: 0
    readonly property string percentText: Math.round(value * 100) + "%"
    readonly property real shown: Math.max(0, Math.min(1, value))
    width: 280
    spacing: showText ? 6 : 0
    Item {
        visible: root.showText
        width: parent.width
        height: root.showText ? Math.max(l.implicitHeight, p.implicitHeight) : 0
        Text {
            id: l
            text: root.label
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.textMuted
        }
        Text {
            id: p
            objectName: "progressPercent"
            anchors.right: parent.right
            text: root.percentText
            textFormat: Text.PlainText
            font.family: Ko.bodyFont
            font.pixelSize: 12
            color: Ko.text
        }
    }
    Rectangle {
        id: track
        width: parent.width
        height: root.barHeight
        radius: root.barHeight / 2
        color: root.trackColor
        clip: root.indeterminate
        Rectangle {
            objectName: "progressFill"
            width: track.width * root.shown
            height: parent.height
            radius: parent.radius
            color: root.fillColor
            visible: !root.indeterminate && width > 0
            Behavior on width {
                enabled: root.animationMs > 0 && !CasoruTheme.reduceMotion
                NumberAnimation {
                    duration: root.animationMs
                    easing.type: Easing.OutCubic
                }
            }
        }
        Rectangle {
            id: runner
            objectName: "progressRunner"
            visible: root.indeterminate
            width: track.width * 0.3
            height: parent.height
            radius: parent.radius
            color: root.fillColor
            // Held in the middle when the desktop asks for less motion.
            x: (track.width - width) / 2
            SequentialAnimation on x {
                running: root.indeterminate && root.visible && !CasoruTheme.reduceMotion
                loops: Animation.Infinite
                NumberAnimation {
                    from: -runner.width
                    to: track.width
                    duration: 1200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
