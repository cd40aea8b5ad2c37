import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Features

// "IR Schedule — <label>": the weekly schedule of one infrared device, slots
// of a time and a key per day, saved whole. A plain page with its title bar.
Rectangle {
    id: root
    property var route
    readonly property alias screenState: st
    objectName: "IRActionsScreen"
    color: Ko.bg

    IRActionsScreenState { id: st }
    // After the first frame, as a page that shows before it loads.
    // qmllint: Qt.callLater is a function; this qmllint types it as a value.
    // qmllint disable type
    Component.onCompleted: Qt.callLater(function () {
        // qmllint enable type
            st.open(root.route ? root.route.arguments : undefined);
        })

    Connections {
        target: st
        function onConfirmReplace() {
            CasoruDialog.show(root, "Replace the saved schedule?",
                              "Saving replaces the schedule stored for this device.", "Save",
                              function () { st.save() })
        }
    }

    CasoruAppBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: st.title
        // qmllint: Navigator is a singleton registered for a foreign type, which this qmllint loses.
        canGoBack: Navigator.depth > 1 // qmllint disable unqualified
        onBackRequested: Navigator.pop() // qmllint disable unqualified
    }

    CasoruSpinner {
        objectName: "irScheduleSpinner"
        anchors.centerIn: parent
        size: 28
        visible: st.loading
    }

    Column {
        id: editor
        objectName: "irScheduleEditor"
        visible: !st.loading
        anchors.top: bar.bottom
        anchors.topMargin: 12
        x: 16
        width: parent.width - 32
        spacing: 10

        Text {
            objectName: "irScheduleError"
            width: parent.width
            visible: st.errorText !== ""
            text: st.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.danger
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }

        Item {
            width: parent.width
            height: Math.max(enableRow.height, saveButton.height)
            Row {
                id: enableRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                CheckBox {
                    objectName: "irScheduleEnabled"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: st.enabled
                    onToggled: st.enabled = checked
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Enable schedule"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 15
                }
            }
            CasoruButton {
                id: saveButton
                objectName: "irScheduleSave"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: "Save"
                size: "sm"
                action: function () { st.requestSave() }
            }
        }

        Flow {
            id: composer
            width: parent.width
            spacing: 10
            // The dropdowns and "Add" line up with the time field's box, below its label.
            readonly property Item timeBox: timeField.editor ? timeField.editor.parent.parent : null
            readonly property real boxCentre: timeBox ? timeBox.y + timeBox.height / 2 : 0
            Item {
                width: 160
                height: timeField.height
                CasoruDropdown {
                    objectName: "irTargetDays"
                    width: parent.width
                    y: composer.boxCentre - height / 2
                    items: ["Weekdays", "Everyday"]
                    value: st.targetChoice
                    changeAction: function (choice) { st.targetChoice = choice }
                }
            }
            CasoruTextField {
                id: timeField
                objectName: "irTime"
                width: 170
                label: "Time (HH:mm)"
                text: "08:00"
                errorText: st.timeHint
                changeAction: function (t) { st.time = t }
                submitAction: function () { st.addSlot() }
            }
            Item {
                width: 180
                height: timeField.height
                CasoruDropdown {
                    objectName: "irKey"
                    width: parent.width
                    y: composer.boxCentre - height / 2
                    enabled: st.keys.length > 0
                    opacity: enabled ? 1 : 0.5
                    items: st.keys
                    value: st.keys.length > 0 ? st.key : undefined
                    changeAction: function (k) { st.key = k }
                }
            }
            Item {
                width: addButton.width
                height: timeField.height
                CasoruButton {
                    id: addButton
                    objectName: "irAdd"
                    y: composer.boxCentre - height / 2
                    label: "Add"
                    size: "sm"
                    action: function () { st.addSlot() }
                }
            }
        }
    }

    ListView {
        id: dayList
        objectName: "irDayList"
        visible: !st.loading
        anchors.top: editor.bottom
        anchors.topMargin: 14
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 10
        model: st.dayCards
        boundsBehavior: Flickable.StopAtBounds
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "irDay:" + modelData.day
            width: ListView.view.width
            height: cardColumn.implicitHeight + 20
            radius: Math.min(Ko.s.cardRadius, 18)
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            Column {
                id: cardColumn
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 6
                Row {
                    spacing: 6
                    CheckBox {
                        objectName: "irDayEnabled"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: card.modelData.enabled
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        onToggled: st.setDayEnabled(card.modelData.day, checked) // qmllint disable unqualified
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.modelData.day
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    objectName: "irDayEmpty"
                    visible: card.modelData.slots.length === 0
                    leftPadding: 8
                    text: "No entries"
                    textFormat: Text.PlainText
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
                Repeater {
                    model: card.modelData.slots
                    delegate: Item {
                        id: slotRow
                        required property var modelData
                        required property int index
                        objectName: "irSlot:" + index
                        // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                        width: cardColumn.width // qmllint disable unqualified
                        height: 44
                        Rectangle {
                            id: timePill
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: timeText.implicitWidth + 16
                            height: 24
                            radius: 8
                            color: Ko.alpha(Ko.primary, 0.14)
                            Text {
                                id: timeText
                                objectName: "irSlotTime"
                                anchors.centerIn: parent
                                text: slotRow.modelData.time
                                textFormat: Text.PlainText
                                color: Ko.primary
                                font.family: Ko.bodyFont
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                        }
                        Text {
                            objectName: "irSlotKey"
                            anchors.left: timePill.right
                            anchors.leftMargin: 12
                            anchors.right: bin.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: slotRow.modelData.key
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Ko.text
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                        CasoruIconButton {
                            id: bin
                            objectName: "irSlotRemove"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "assets/icons/ui/delete.svg"
                            iconColor: Ko.danger
                            tooltip: "Remove"
                            action: function () { st.removeSlot(card.modelData.day, slotRow.modelData.id) }
                        }
                    }
                }
            }
        }
    }
}
