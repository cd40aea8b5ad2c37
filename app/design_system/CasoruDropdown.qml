import QtQuick
import QtQuick.Controls
import Casoru.Ui
// A choice list. Shows `value` (none: no selection); choosing an entry calls
// changeAction(item). `itemLabel(item)` names entries; when it is absent or
// answers nothing, the item's own text is shown.
Column {
    id: root
    property string label: ""
    property var value: undefined
    property var items: []
    property var changeAction: null
    property var itemLabel: null
    // Optional: itemEnabled(item) false shows an entry that cannot be
    // chosen (a heading); itemBold(item) true sets it semi-bold.
    property var itemEnabled: null
    property var itemBold: null
    // Drawn before each entry's text in the open list (an entry's picture);
    // its root item gets the entry in a property named `entry`.
    property Component entryLead: null

    function textOf(item) {
        if (item === undefined || item === null)
            return ""
        if (typeof itemLabel === "function") {
            const t = itemLabel(item)
            if (t !== undefined && t !== null && t !== "")
                return String(t)
        }
        return String(item)
    }
    function enabledOf(item) {
        // qmllint: a callback the user of this item hands in: a function, or null.
        return typeof itemEnabled !== "function" || itemEnabled(item) !== false // qmllint disable type
    }
    function boldOf(item) {
        // qmllint: a callback the user of this item hands in: a function, or null.
        return typeof itemBold === "function" && itemBold(item) === true // qmllint disable type
    }
    readonly property bool hasValue: value !== undefined && value !== null
    readonly property string shownText: hasValue ? textOf(value) : ""
    function choose(index) {
        if (typeof changeAction === "function")
            // qmllint: a callback the user of this item hands in: a function, or null.
            changeAction(items[index]) // qmllint disable type
    }

    spacing: 0
    width: 280

    Text {
        visible: root.label !== ""
        text: root.label
        textFormat: Text.PlainText
        font.family: Ko.bodyFont
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Ko.text
        bottomPadding: 6
    }
    Rectangle {
        id: box
        width: parent.width
        height: 48
        radius: Ko.s.controlRadius
        color: Ko.surface
        border.color: Ko.borderStrong
        border.width: 1
        Text {
            objectName: "dropdownValue"
            x: 14
            width: parent.width - 28 - arrow.width
            anchors.verticalCenter: parent.verticalCenter
            text: root.shownText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Ko.bodyFont
            font.pixelSize: 15
            color: Ko.text
        }
        CasoruIcon {
            id: arrow
            source: "assets/icons/ui/expand_more.svg"
            size: 20
            color: Ko.textMuted
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        CasoruTap { onTapped: menu.open() }
        CasoruFocusRing {
            radius: Ko.s.controlRadius
            onActivated: menu.open()
        }
        Menu {
            id: menu
            objectName: "dropdownMenu"
            y: box.height + 4
            width: box.width
            Repeater {
                model: root.items
                delegate: MenuItem {
                    id: entryItem
                    required property int index
                    required property var modelData
                    objectName: "dropdownItem" + index
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    text: root.textOf(modelData) // qmllint disable unqualified
                    enabled: root.enabledOf(modelData) // qmllint disable unqualified
                    font.weight: root.boldOf(modelData) ? Font.DemiBold : Font.Normal // qmllint disable unqualified
                    onTriggered: root.choose(index) // qmllint disable unqualified
                    // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
                    // qmllint disable deferred-property-id
                    contentItem: Row {
                        // qmllint enable deferred-property-id
                        spacing: 8
                        Loader {
                            id: lead
                            anchors.verticalCenter: parent.verticalCenter
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            active: root.entryLead !== null // qmllint disable unqualified
                            visible: active
                            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                            sourceComponent: root.entryLead // qmllint disable unqualified
                        }
                        Binding {
                            target: lead.item
                            property: "entry"
                            value: entryItem.modelData
                            when: lead.item !== null
                        }
                        Text {
                            width: entryItem.availableWidth - (lead.active ? lead.width + 8 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            text: entryItem.text
                            textFormat: Text.PlainText
                            font: entryItem.font
                            color: CasoruTheme.data.menu.text.color
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
