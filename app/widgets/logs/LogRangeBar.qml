import QtQuick
import Casoru.Ui

// The tool row of a log screen: the screen's own chooser first, then the
// preset dropdown (always showing "Last day"), "From: <date>", "To: <date>"
// and the apply button, then the screen's own filter; it wraps onto further
// lines when narrow. The range (LogTimeRange) does the work; picking a day
// only moves that end, a preset and the apply button load.
//
//   LogRangeBar {
//       range: st.range
//       leading: CasoruDropdown { ... }
//       trailing: Row { ... }
//   }
Flow {
    id: bar
    property var range: null
    property Item leading: null
    property Item trailing: null
    readonly property alias fromPicker: fromPicker
    readonly property alias toPicker: toPicker
    objectName: "logRangeBar"
    spacing: 10

    Component.onCompleted: {
        if (leading)
            leading.parent = leadingSlot
        if (trailing)
            trailing.parent = trailingSlot
    }

    Item {
        id: leadingSlot
        width: bar.leading ? bar.leading.width : 0
        height: bar.leading ? bar.leading.height : 0
        visible: bar.leading !== null
    }
    CasoruDropdown {
        id: presets
        objectName: "rangePresets"
        width: 170
        visible: bar.range !== null && !bar.range.presetChips
        items: bar.range ? bar.range.presets : []
        value: bar.range ? bar.range.presetShown : ""
        itemLabel: function (item) { return typeof item === "string" ? item : item.label }
        changeAction: function (item) { bar.range.preset(item.days) }
    }
    Item {
        width: fromButton.width
        height: presets.height
        CasoruButton {
            id: fromButton
            objectName: "rangeFrom"
            anchors.verticalCenter: parent.verticalCenter
            label: bar.range ? bar.range.fromText : ""
            variant: "secondary"
            size: "sm"
            action: function () { fromPicker.pick(bar.range.fromDay, bar.range.firstPickDay(), bar.range.lastPickDay()) }
        }
    }
    Item {
        width: toButton.width
        height: presets.height
        CasoruButton {
            id: toButton
            objectName: "rangeTo"
            anchors.verticalCenter: parent.verticalCenter
            label: bar.range ? bar.range.toText : ""
            variant: "secondary"
            size: "sm"
            action: function () { toPicker.pick(bar.range.toDay, bar.range.firstPickDay(), bar.range.lastPickDay()) }
        }
    }
    Item {
        width: applyButton.width
        height: presets.height
        CasoruButton {
            id: applyButton
            objectName: "rangeApply"
            anchors.verticalCenter: parent.verticalCenter
            label: bar.range ? bar.range.applyLabel : ""
            size: "sm"
            action: function () { bar.range.apply() }
        }
    }

    Item {
        id: trailingSlot
        width: bar.trailing ? bar.trailing.width : 0
        height: bar.trailing ? bar.trailing.height : 0
        visible: bar.trailing !== null
    }

    CasoruDatePicker {
        id: fromPicker
        objectName: "rangeFromPicker"
        heading: "From"
        onPicked: function (day) { bar.range.pickFrom(day) }
    }
    CasoruDatePicker {
        id: toPicker
        objectName: "rangeToPicker"
        heading: "To"
        onPicked: function (day) { bar.range.pickTo(day) }
    }
}
