pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
// The one place the user chooses the look: design, colour palette and
// appearance. Holds nothing: it shows AppTheme's values and calls its setters.
Column {
    id: picker
    objectName: "themePicker"
    spacing: 0

    readonly property var th: CasoruTheme.data
    readonly property var headingStyle: th.textTheme.titleSmall

    component Heading: Text {
        textFormat: Text.PlainText
        font.family: picker.headingStyle.family
        font.pixelSize: picker.headingStyle.size
        font.weight: picker.headingStyle.weight
        color: picker.headingStyle.color
        bottomPadding: 10
    }

    Heading { text: "Design" }

    Flow {
        width: picker.width
        spacing: 8
        Repeater {
            model: 5
            delegate: Rectangle {
                id: chip
                required property int index
                readonly property bool selected: AppTheme.design === index
                objectName: "designChip" + index
                property alias label: chipText.text
                height: 34
                width: chipRow.implicitWidth + 24
                radius: picker.th.chip.shape.stadium ? height / 2 : picker.th.chip.shape.radius
                color: selected ? Ko.primarySoft : picker.th.chip.background
                border.color: selected ? Ko.primary : picker.th.chip.shape.borderColor
                border.width: picker.th.chip.shape.borderWidth
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    CasoruIcon {
                        visible: chip.selected
                        size: 16
                        source: "assets/icons/ui/check.svg"
                        color: Ko.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        id: chipText
                        text: CasoruTheme.designChipLabel(chip.index)
                        textFormat: Text.PlainText
                        font.family: picker.th.chip.label.family
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: chip.selected ? Ko.primary : picker.th.chip.label.color
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                CasoruTap { onTapped: AppTheme.chooseDesign(chip.index, true) }
            }
        }
    }

    Item { width: 1; height: 20 }
    Heading { text: "Colour" }

    Flow {
        width: picker.width
        spacing: 14
        Repeater {
            model: 5
            delegate: Column {
                id: swatch
                required property int index
                readonly property bool selected: AppTheme.palette === index
                readonly property var sw: CasoruTheme.swatch(index)
                objectName: "swatch" + index
                spacing: 6
                Item {
                    width: 48
                    height: 48
                    anchors.horizontalCenter: parent.horizontalCenter
                    CasoruShadow {
                        anchors.fill: parent
                        radius: 24
                        visible: swatch.selected
                        shadow: swatch.sw.shadow
                    }
                    Rectangle {
                        objectName: "swatchCircle"
                        anchors.fill: parent
                        radius: 24
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: swatch.sw.start }
                            GradientStop { position: 0.5; color: swatch.sw.mid }
                            GradientStop { position: 1.0; color: swatch.sw.end }
                        }
                        border.width: 3
                        border.color: swatch.selected ? picker.th.colorScheme.onSurface : "transparent"
                    }
                    CasoruIcon {
                        objectName: "swatchCheck"
                        anchors.centerIn: parent
                        visible: swatch.selected
                        size: 22
                        source: "assets/icons/ui/check.svg"
                        color: "white"
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: CasoruTheme.paletteLabel(swatch.index)
                    textFormat: Text.PlainText
                    font.family: picker.th.textTheme.labelSmall.family
                    font.pixelSize: picker.th.textTheme.labelSmall.size
                    font.weight: picker.th.textTheme.labelSmall.weight
                    color: picker.th.textTheme.labelSmall.color
                }
                CasoruTap { onTapped: AppTheme.choosePalette(swatch.index) }
            }
        }
    }

    Item { width: 1; height: 20 }
    Heading { text: "Appearance" }

    // A segmented button with exactly one selected segment and no check mark.
    Rectangle {
        id: segments
        readonly property var role: picker.th.segmented
        readonly property real r: role.shape.stadium ? height / 2 : role.shape.radius
        width: segRow.implicitWidth
        height: 40
        radius: r
        color: "transparent"
        border.color: Ko.borderStrong
        border.width: 1
        clip: true
        Row {
            id: segRow
            anchors.fill: parent
            Repeater {
                model: [
                    { mode: "light", label: "Light", icon: "assets/icons/ui/light_mode.svg" },
                    { mode: "system", label: "Auto", icon: "assets/icons/ui/brightness_auto.svg" },
                    { mode: "dark", label: "Dark", icon: "assets/icons/ui/dark_mode.svg" }
                ]
                delegate: Item {
                    id: seg
                    required property var modelData
                    required property int index
                    readonly property bool selected: AppTheme.mode === modelData.mode
                    objectName: "segment_" + modelData.mode
                    property string label: modelData.label
                    width: segContent.implicitWidth + 32
                    height: segments.height
                    // Only the outer ends of the row are rounded: the fill of an
                    // end segment reaches past its inner edge and is clipped there.
                    Item {
                        anchors.fill: parent
                        anchors.margins: 1
                        clip: true
                        Rectangle {
                            readonly property bool first: seg.index === 0
                            readonly property bool last: seg.index === 2
                            x: last ? -radius : 0
                            width: parent.width + (first || last ? radius : 0)
                            height: parent.height
                            radius: first || last ? Math.max(0, segments.r - 1) : 0
                            color: seg.selected ? segments.role.selectedBackground : "transparent"
                        }
                    }
                    Rectangle {
                        visible: seg.index > 0
                        width: 1
                        height: parent.height
                        color: Ko.borderStrong
                    }
                    Row {
                        id: segContent
                        anchors.centerIn: parent
                        spacing: 8
                        CasoruIcon {
                            size: 18
                            source: seg.modelData.icon
                            color: seg.selected ? segments.role.selectedForeground : segments.role.foreground
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: seg.modelData.label
                            textFormat: Text.PlainText
                            font.family: picker.th.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: seg.selected ? segments.role.selectedForeground : segments.role.foreground
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    CasoruTap {
                        onTapped: if (!seg.selected) AppTheme.chooseMode(seg.modelData.mode)
                    }
                }
            }
        }
    }

    Item { width: 1; height: 12; visible: status.visible }
    Text {
        id: status
        objectName: "themeStatus"
        visible: picker.th.hasExtension
        text: AppTheme.statusLine
        textFormat: Text.PlainText
        font.family: picker.th.textTheme.bodySmall.family
        font.pixelSize: picker.th.textTheme.bodySmall.size
        color: Ko.textMuted
    }
}
