pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// A segmented choice. `options` is an ordered list of {value, label}; a tap
// calls changeAction(value), also on the selected segment.
Item {
    id: root
    property var selected
    property var options: []
    property var changeAction: null
    property bool scrollable: false

    readonly property bool round: Ko.s.pill || Ko.s.glass
    implicitWidth: frame.width
    implicitHeight: frame.height
    clip: scrollable

    Flickable {
        id: flick
        anchors.fill: parent
        interactive: root.scrollable && contentWidth > width
        contentWidth: frame.width
        contentHeight: frame.height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.HorizontalFlick
        Rectangle {
            id: frame
            width: row.implicitWidth + 8
            height: row.implicitHeight + 8
            radius: root.round ? height / 2 : Ko.s.controlRadius + 2
            color: Ko.surfaceAlt
            border.color: Ko.border
            border.width: Ko.s.borderWidth
            Row {
                id: row
                x: 4
                y: 4
                Repeater {
                    model: root.options
                    delegate: Item {
                        id: seg
                        required property var modelData
                        required property int index
                        readonly property bool isSelected: modelData.value === root.selected
                        objectName: "segment" + index
                        width: segText.implicitWidth + 36
                        height: segText.implicitHeight + 16
                        CasoruShadow {
                            anchors.fill: parent
                            visible: seg.isSelected && Ko.s.glow
                            shadow: ({ color: Ko.alpha(Ko.primary, 0.45), dx: 0, dy: 0, blur: 16, spread: 0 })
                            radius: root.round ? height / 2 : Ko.s.controlRadius
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: root.round ? height / 2 : Ko.s.controlRadius
                            color: seg.isSelected ? Ko.primary : "transparent"
                            Behavior on color { enabled: !CasoruTheme.reduceMotion; ColorAnimation { duration: 140 } }
                        }
                        Text {
                            id: segText
                            anchors.centerIn: parent
                            text: seg.modelData.label
                            textFormat: Text.PlainText
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: seg.isSelected ? Ko.onPrimary : Ko.textMuted
                        }
                        CasoruTap {
                            onTapped: if (typeof root.changeAction === "function") root.changeAction(seg.modelData.value)
                        }
                        CasoruFocusRing {
                            enabled: typeof root.changeAction === "function"
                            radius: root.round ? height / 2 : Ko.s.controlRadius
                            onActivated: root.changeAction(seg.modelData.value)
                        }
                    }
                }
            }
        }
    }
}
