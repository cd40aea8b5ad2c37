import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// One socket's weekly on/off schedule: the Simple tab (quick add and one
// list where a slot all seven days share shows once as "Everyday") and the
// Advanced tab (adding to chosen days and a card per day), both with the
// schedule switch, Save and Clear all.
Item {
    id: root
    property var route
    property string tab: "simple"
    readonly property alias screenState: st
    readonly property alias sheet: sheet
    objectName: "DeviceActionsScreen"

    DeviceActionsScreenState { id: st }
    Component.onCompleted: st.open(root.route ? root.route.arguments : undefined)

    readonly property var actionItems: ["on", "off"]
    function actionLabel(a) { return a === "off" ? "Turn Off" : "Turn On" }

    component Box: Rectangle {
        id: box
        default property alias boxContent: inner.data
        property real pad: 12
        width: parent ? parent.width : 400
        height: inner.implicitHeight + 2 * pad
        radius: Math.min(Ko.s.controlRadius, 14)
        color: "transparent"
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        Column {
            id: inner
            x: box.pad
            y: box.pad
            width: box.width - 2 * box.pad
            spacing: 10
        }
    }

    component CheckMark: Item {
        id: mark
        // "all", "some" or "none"
        property string state: "none"
        property bool active: true
        property var toggled: null
        width: 24
        height: 24
        opacity: active ? 1 : 0.4
        Rectangle {
            anchors.fill: parent
            radius: 5
            color: mark.state === "none" ? "transparent" : Ko.primary
            border.color: mark.state === "none" ? Ko.borderStrong : Ko.primary
            border.width: 2
            Text {
                anchors.centerIn: parent
                visible: mark.state !== "none"
                text: mark.state === "all" ? "check" : "remove"
                textFormat: Text.PlainText
                font.family: "Material Icons"
                font.pixelSize: 18
                color: Ko.onPrimary
            }
        }
        CasoruTap {
            enabled: mark.active && typeof mark.toggled === "function"
            // qmllint: a callback the user of this item hands in: a function, or null.
            onTapped: mark.toggled() // qmllint disable type
        }
    }

    component RoundButton: Item {
        id: rb
        property string glyph: ""
        property string tip: ""
        property bool active: true
        property var pressed: null
        width: 34
        height: 34
        opacity: active ? 1 : 0.4
        Rectangle {
            anchors.fill: parent
            radius: 17
            color: hover.hovered && rb.active ? Ko.alpha(Ko.text, 0.08) : "transparent"
        }
        Text {
            anchors.centerIn: parent
            text: rb.glyph
            textFormat: Text.PlainText
            font.family: "Material Icons"
            font.pixelSize: 20
            color: Ko.textMuted
        }
        HoverHandler { id: hover }
        CasoruTap {
            enabled: rb.active
            // qmllint: a callback the user of this item hands in: a function, or null.
            onTapped: if (typeof rb.pressed === "function") rb.pressed() // qmllint disable type
        }
        ToolTip {
            text: rb.tip
            visible: hover.hovered && rb.tip !== ""
            delay: 500
        }
    }

    // One slot, or an every-day group.
    component SlotRow: Rectangle {
        id: row
        required property var slot
        readonly property bool group: slot.group
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        readonly property bool usable: group || st.enabled // qmllint disable unqualified
        objectName: "slot:" + slot.day + ":" + (group ? slot.key : slot.id)
        width: parent ? parent.width : 400
        height: 52
        radius: Math.min(Ko.s.controlRadius, 12)
        color: slot.active ? Ko.alpha(Ko.success, 0.08) : "transparent"
        border.color: Ko.border
        border.width: Ko.s.borderWidth
        Row {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 16
            spacing: 6
            Rectangle {
                visible: row.slot.chip
                objectName: "dayChip"
                width: 100
                height: 26
                radius: 13
                anchors.verticalCenter: parent.verticalCenter
                color: Ko.alpha(Ko.primary, 0.12)
                Text {
                    anchors.centerIn: parent
                    text: row.slot.day
                    textFormat: Text.PlainText
                    color: Ko.primary
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
            Text {
                visible: !row.group
                anchors.verticalCenter: parent.verticalCenter
                text: "Active"
                textFormat: Text.PlainText
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 13
            }
            CheckMark {
                objectName: "slotActive"
                anchors.verticalCenter: parent.verticalCenter
                state: row.group ? row.slot.groupState : (row.slot.active ? "all" : "none")
                active: row.usable
                toggled: function () {
                    if (row.group)
                        st.toggleGroup(row.slot.key)
                    else
                        st.setSlotEnabled(row.slot.day, row.slot.id, !row.slot.active)
                }
            }
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                source: st.socketIcon // qmllint disable unqualified
                color: row.slot.action === "off" ? Ko.textMuted : Ko.success
            }
            Text {
                objectName: "slotText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(36, row.width - 16 - (row.slot.chip ? 106 : 0) - (row.group ? 0 : 48) - 30 - 26 - 2 * 40)
                text: row.slot.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            RoundButton {
                objectName: "slotEdit"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "schedule"
                tip: "Edit time"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                active: row.group || (st.enabled && row.slot.active) // qmllint disable unqualified
                pressed: function () {
                    if (row.group)
                        sheet.openGroup(row.slot.key, row.slot.time, row.slot.action)
                    else
                        sheet.openSlot(row.slot.day, row.slot.id, row.slot.time, row.slot.action)
                }
            }
            RoundButton {
                objectName: "slotDelete"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "delete_outline"
                active: row.usable
                pressed: function () {
                    if (row.group)
                        st.removeGroup(row.slot.key)
                    else
                        st.removeSlot(row.slot.day, row.slot.id)
                }
            }
        }
    }

    component TimeButton: CasoruButton {
        id: timeButton
        property int hour: 8
        property int minute: 0
        signal chosen(int hour, int minute)
        variant: "secondary"
        size: "sm"
        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
        label: "Time: " + st.timeLabel(hour, minute) // qmllint disable unqualified
        action: function () {
            timePicker.target = timeButton
            timePicker.pick(timeButton.hour, timeButton.minute)
        }
    }

    CasoruTimePicker {
        id: timePicker
        property var target: null
        onPicked: (h, m) => { if (target) target.chosen(h, m) }
    }

    DashboardScaffold {
        id: frame
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/device-actions"
        body: Item {
            property Flickable flickable: scroller
            CasoruSegmented {
                id: tabs
                objectName: "scheduleTabs"
                x: 16
                y: 12
                selected: root.tab
                options: [{ value: "simple", label: "Simple" }, { value: "advanced", label: "Advanced" }]
                changeAction: function (v) { root.tab = v }
            }
            Flickable {
                id: scroller
                objectName: "scheduleList"
                anchors.top: tabs.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                contentWidth: width
                contentHeight: content.implicitHeight + 32
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: content
                    x: 16
                    y: 8
                    width: scroller.width - 32
                    spacing: 12

                    // Header.
                    Item {
                        width: parent.width
                        height: 44
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            CasoruSwitch {
                                objectName: "scheduleEnabled"
                                anchors.verticalCenter: parent.verticalCenter
                                value: st.enabled
                                changeAction: function (v) { st.enabled = v }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Enable schedule"
                                textFormat: Text.PlainText
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Rectangle {
                                width: 28
                                height: 28
                                radius: 14
                                anchors.verticalCenter: parent.verticalCenter
                                color: Ko.alpha(Ko.primarySoft, 0.4)
                                CasoruIcon {
                                    anchors.centerIn: parent
                                    size: 16
                                    source: st.socketIcon
                                    color: Ko.success
                                }
                            }
                            Text {
                                objectName: "socketLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, content.width / 3)
                                text: st.socketLabel
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Ko.text
                                font.family: Ko.bodyFont
                                font.pixelSize: 14
                            }
                        }
                    }

                    // Simple: the quick add and the flattened list.
                    Box {
                        objectName: "quickAdd"
                        visible: root.tab === "simple"
                        Flow {
                            width: parent.width
                            spacing: 10
                            TimeButton {
                                objectName: "quickTime"
                                hour: st.addHour
                                minute: st.addMinute
                                onChosen: (h, m) => st.setAddTime(h, m)
                            }
                            CasoruDropdown {
                                objectName: "quickAction"
                                width: 150
                                items: root.actionItems
                                value: st.addAction
                                itemLabel: root.actionLabel
                                changeAction: function (a) { st.addAction = a }
                            }
                            CasoruDropdown {
                                objectName: "quickDay"
                                width: 150
                                // qmllint: a JavaScript array at run time.
                                items: ["Everyday"].concat(st.days) // qmllint disable type
                                value: st.quickDay
                                changeAction: function (d) { st.quickDay = d }
                            }
                            CasoruButton {
                                objectName: "quickAddButton"
                                label: "Add"
                                size: "sm"
                                action: function () { st.addQuick() }
                            }
                        }
                    }
                    Repeater {
                        model: root.tab === "simple" ? st.rows : []
                        delegate: SlotRow {
                            required property var modelData
                            slot: modelData
                        }
                    }

                    // Advanced: adding to chosen days and the day cards.
                    Box {
                        objectName: "advancedAdd"
                        visible: root.tab === "advanced"
                        Text {
                            text: "Add timeslot"
                            textFormat: Text.PlainText
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        Flow {
                            width: parent.width
                            spacing: 10
                            TimeButton {
                                hour: st.addHour
                                minute: st.addMinute
                                onChosen: (h, m) => st.setAddTime(h, m)
                            }
                            CasoruDropdown {
                                width: 150
                                items: root.actionItems
                                value: st.addAction
                                itemLabel: root.actionLabel
                                changeAction: function (a) { st.addAction = a }
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: st.days
                                delegate: CasoruChip {
                                    required property string modelData
                                    objectName: "addDay:" + modelData
                                    label: modelData
                                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                    selected: st.addDays.indexOf(modelData) >= 0 // qmllint disable unqualified
                                    action: function () { st.toggleAddDay(modelData) }
                                }
                            }
                        }
                        CasoruButton {
                            objectName: "advancedAddButton"
                            label: "Add"
                            size: "sm"
                            action: function () { st.addChosen() }
                        }
                    }
                    Flow {
                        objectName: "dayCards"
                        visible: root.tab === "advanced"
                        width: parent.width
                        spacing: 12
                        Repeater {
                            model: root.tab === "advanced" ? st.dayCards : []
                            delegate: Box {
                                id: card
                                required property var modelData
                                objectName: "dayCard:" + modelData.day
                                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                                width: Math.min(360, content.width) // qmllint disable unqualified
                                Item {
                                    width: parent.width
                                    height: 34
                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 8
                                        CheckMark {
                                            objectName: "dayEnabled"
                                            anchors.verticalCenter: parent.verticalCenter
                                            state: card.modelData.dayEnabled ? "all" : "none"
                                            toggled: function () { st.setDayEnabled(card.modelData.day, !card.modelData.dayEnabled) }
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: card.modelData.day
                                            textFormat: Text.PlainText
                                            color: Ko.text
                                            font.family: Ko.bodyFont
                                            font.pixelSize: 15
                                            font.weight: Font.Bold
                                        }
                                    }
                                    Row {
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        RoundButton {
                                            objectName: "copyDay"
                                            glyph: "content_copy"
                                            tip: "Copy day"
                                            pressed: function () { st.copyDay(card.modelData.day) }
                                        }
                                        RoundButton {
                                            objectName: "pasteDay"
                                            glyph: "content_paste"
                                            tip: "Paste to day"
                                            pressed: function () { st.pasteDay(card.modelData.day) }
                                        }
                                        RoundButton {
                                            objectName: "addToDay"
                                            glyph: "add"
                                            tip: "Add to this day"
                                            pressed: function () { sheet.openAdd(card.modelData.day) }
                                        }
                                    }
                                }
                                Text {
                                    visible: card.modelData.slots.length === 0
                                    text: "No entries"
                                    textFormat: Text.PlainText
                                    color: Ko.textMuted
                                    font.family: Ko.bodyFont
                                    font.pixelSize: 13
                                }
                                Repeater {
                                    model: card.modelData.slots
                                    delegate: SlotRow {
                                        required property var modelData
                                        slot: modelData
                                    }
                                }
                            }
                        }
                    }

                    // Footer.
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Ko.border
                    }
                    Item {
                        width: parent.width
                        height: 44
                        CasoruButton {
                            objectName: "scheduleSave"
                            anchors.left: parent.left
                            label: "Save"
                            loading: st.saving
                            action: st.dirty && !st.saving ? function () { st.save() } : null
                        }
                        CasoruButton {
                            objectName: "clearAll"
                            anchors.right: parent.right
                            label: "Clear all"
                            variant: "ghost"
                            action: function () {
                                CasoruDialog.show(root, "Clear all?", "Clear all schedule entries?", "Clear",
                                                  function () { st.clearAll() })
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: frame.frameState
        function onRefreshFinished() { st.refresh() }
    }

    // The slot editor, the group editor and the add-to-day sheet.
    T.Popup {
        id: sheet
        property string mode: "slot"   // "slot", "group", "add"
        property string day: ""
        property string slotId: ""
        property string key: ""
        property int hour: 0
        property int minute: 0
        property string action: "on"

        function openSlot(d, id, time, act) {
            mode = "slot"; day = d; slotId = id
            hour = st.hourOf(time); minute = st.minuteOf(time); action = act === "off" ? "off" : "on"
            open()
        }
        function openGroup(k, time, act) {
            mode = "group"; key = k
            hour = st.hourOf(time); minute = st.minuteOf(time); action = act === "off" ? "off" : "on"
            open()
        }
        function openAdd(d) {
            mode = "add"; day = d
            hour = st.addHour; minute = st.addMinute; action = st.addAction
            open()
        }

        objectName: "scheduleSheet"
        parent: T.Overlay.overlay
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        width: Math.min(parent ? parent.width : 520, 520)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: 20
        implicitHeight: sheetContent.implicitHeight + topPadding + bottomPadding
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        background: Rectangle {
            radius: Ko.s.cardRadius + 8
            color: Ko.surface
        }
        // qmllint: the content holds ids the popup's own bindings read, so it is built at once.
        // qmllint disable deferred-property-id
        contentItem: Column {
            // qmllint enable deferred-property-id
            id: sheetContent
            spacing: 14
            Text {
                objectName: "sheetTitle"
                text: sheet.mode === "add" ? "Add to " + sheet.day : "Edit schedule"
                textFormat: Text.PlainText
                color: Ko.text
                font.family: Ko.headingFont
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Flow {
                width: parent.width
                spacing: 10
                TimeButton {
                    objectName: "sheetTime"
                    hour: sheet.hour
                    minute: sheet.minute
                    onChosen: (h, m) => { sheet.hour = h; sheet.minute = m }
                }
                CasoruDropdown {
                    objectName: "sheetAction"
                    width: 150
                    items: root.actionItems
                    value: sheet.action
                    itemLabel: root.actionLabel
                    changeAction: function (a) { sheet.action = a }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                CasoruButton {
                    objectName: "sheetCancel"
                    label: "Cancel"
                    variant: "ghost"
                    action: function () { sheet.close() }
                }
                CasoruButton {
                    objectName: "sheetConfirm"
                    label: sheet.mode === "add" ? "Add" : "Save"
                    action: function () {
                        if (sheet.mode === "slot")
                            st.editSlot(sheet.day, sheet.slotId, sheet.hour, sheet.minute, sheet.action)
                        else if (sheet.mode === "group")
                            st.editGroup(sheet.key, sheet.hour, sheet.minute, sheet.action)
                        else
                            st.addTo(sheet.day, sheet.hour, sheet.minute, sheet.action)
                        sheet.close()
                    }
                }
            }
        }
    }
}
