import QtQuick
import QtQuick.Controls
// qmllint: the import brings Navigator, a singleton registered for a foreign type, which this qmllint loses.
import Casoru.Core // qmllint disable unused-imports
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// What the detector and temperature rule cards share: the header with its
// summary and pill, the Active / name / delete row, the recipients, the
// action boxes, the account warning and the socket row. The condition row
// is the card's own.
KoSurface {
    id: frame
    property RuleCardState card: null
    property Component conditionRow: null
    // The section labels' colour.
    property color sectionColor: Ko.textMuted
    readonly property bool locked: card !== null && card.locked
    width: parent ? parent.width : 0

    // The entry of a dropdown's items whose value is `value`; none for no selection.
    function choiceOf(items, value) {
        for (const choice of items) {
            if (choice.value === value)
                return choice;
        }
        return undefined;
    }

    component ActionBox: Row {
        id: box
        property string label: ""
        property bool on: false
        property var toggle: null
        property string tip: ""
        spacing: 2
        CheckBox {
            objectName: "actionBox:" + box.label
            anchors.verticalCenter: parent.verticalCenter
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            enabled: !frame.locked // qmllint disable unqualified
            checked: box.on
            // qmllint: a callback the user of this item hands in: a function, or null.
            onToggled: box.toggle(checked) // qmllint disable type
            ToolTip.visible: box.tip !== "" && hovered
            ToolTip.text: box.tip
            ToolTip.delay: 500
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: box.label
            textFormat: Text.PlainText
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            color: frame.locked ? Ko.textMuted : Ko.text // qmllint disable unqualified
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }

    Column {
        width: frame.width - 2 * frame.padding
        spacing: 12

        Item {
            objectName: "ruleCardHeader"
            width: parent.width
            height: 32
            CasoruIcon {
                id: arrow
                objectName: "ruleCardArrow"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                source: "assets/icons/ui/expand_more.svg"
                // Up while expanded.
                rotation: frame.card && frame.card.expanded ? 180 : 0
                size: 22
                color: Ko.text
            }
            Text {
                objectName: "ruleCardSummary"
                anchors.left: arrow.right
                anchors.leftMargin: 8
                anchors.right: pill.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: frame.card ? frame.card.summary : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ko.text
                font.family: Ko.bodyFont
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Rectangle {
                id: pill
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: pillText.implicitWidth + 16
                height: 22
                radius: 11
                color: frame.card && frame.card.active ? Ko.alpha(Ko.success, 0.16) : Ko.surfaceAlt
                Text {
                    id: pillText
                    objectName: "ruleCardPill"
                    anchors.centerIn: parent
                    text: frame.card && frame.card.active ? "Enabled" : "Disabled"
                    textFormat: Text.PlainText
                    color: frame.card && frame.card.active ? Ko.success : Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            CasoruTap {
                onTapped: frame.card.expanded = !frame.card.expanded
            }
        }

        Column {
            width: parent.width
            spacing: 12
            visible: frame.card !== null && frame.card.expanded

            Flow {
                width: parent.width
                spacing: 12
                Row {
                    spacing: 2
                    height: 48
                    CheckBox {
                        objectName: "ruleActive"
                        anchors.verticalCenter: parent.verticalCenter
                        checked: frame.card ? frame.card.active : false
                        onToggled: frame.card.setActive(checked)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Active"
                        textFormat: Text.PlainText
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                    }
                }
                CasoruTextField {
                    objectName: "ruleName"
                    width: Math.min(320, frame.width - 160)
                    hint: "Rule name (optional)"
                    text: frame.card ? frame.card.name : ""
                    changeAction: function (value) {
                        frame.card.setName(value);
                    }
                }
                CasoruButton {
                    objectName: "ruleDelete"
                    label: ""
                    icon: "assets/icons/ui/delete.svg"
                    variant: "danger"
                    size: "sm"
                    action: function () {
                        frame.card.remove();
                    }
                }
            }

            Loader {
                objectName: "ruleConditionRow"
                width: parent.width
                sourceComponent: frame.conditionRow
            }

            RecipientSection {
                objectName: "notifySection"
                width: parent.width
                visible: frame.card !== null && frame.card.notify
                card: frame.card
                list: "notifyUsers"
                title: "Notify users (email or userId)"
                hint: "Type email or userId and press done"
                titleColor: frame.sectionColor
            }

            Row {
                width: parent.width
                spacing: 16
                visible: frame.card !== null && (frame.card.email || frame.card.sms)
                RecipientSection {
                    objectName: "emailSection"
                    width: (parent.width - 16) / 2
                    visible: frame.card !== null && frame.card.email
                    card: frame.card
                    list: "emailTo"
                    title: "Email recipients"
                    hint: "Add email and press done"
                    titleColor: frame.sectionColor
                }
                RecipientSection {
                    objectName: "smsSection"
                    width: (parent.width - 16) / 2
                    visible: frame.card !== null && frame.card.sms
                    card: frame.card
                    list: "smsTo"
                    title: "SMS recipients"
                    hint: "Add phone (+15551234567) and press done"
                    titleColor: frame.sectionColor
                }
            }

            Flow {
                width: parent.width
                spacing: 14
                ActionBox {
                    label: "Sound alarm on device"
                    tip: "Sounds the speaker on the device itself, even if it is offline"
                    on: frame.card ? frame.card.alarm : false
                    toggle: function (on) {
                        frame.card.setAction("alarm", on);
                    }
                }
                ActionBox {
                    label: "Notify me"
                    on: frame.card ? frame.card.notify : false
                    toggle: function (on) {
                        frame.card.setAction("notify", on);
                    }
                }
                ActionBox {
                    label: "Text me (SMS)"
                    on: frame.card ? frame.card.sms : false
                    toggle: function (on) {
                        frame.card.setAction("sms", on);
                    }
                }
                ActionBox {
                    label: "Email me"
                    on: frame.card ? frame.card.email : false
                    toggle: function (on) {
                        frame.card.setAction("email", on);
                    }
                }
                ActionBox {
                    label: "Perform device action"
                    on: frame.card ? frame.card.deviceAction : false
                    toggle: function (on) {
                        frame.card.setDeviceAction(on);
                    }
                }
            }

            Rectangle {
                objectName: "accountWarning"
                visible: frame.card !== null && frame.card.accountWarning
                width: parent.width
                height: warningColumn.implicitHeight + 24
                radius: Ko.s.controlRadius
                color: "transparent"
                border.color: Ko.warning
                border.width: 1
                Column {
                    id: warningColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    Text {
                        objectName: "accountWarningText"
                        width: parent.width
                        text: "To use SMS/Email, add a valid phone (with country code, e.g. +15551234567) and email in your account."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                    CasoruButton {
                        objectName: "goToAccount"
                        label: "Go to Account"
                        variant: "ghost"
                        size: "sm"
                        action: function () {
                            Navigator.pushReplacementNamed("/dashboard/account");
                        }
                    }
                }
            }

            Flow {
                objectName: "socketRow"
                visible: frame.card !== null && frame.card.deviceAction
                width: parent.width
                spacing: 12
                Column {
                    spacing: 4
                    CasoruDropdown {
                        id: socketPicker
                        objectName: "socketPicker"
                        width: 300
                        enabled: !frame.locked
                        label: "Socket"
                        items: frame.card ? frame.card.socketChoices : []
                        value: frame.choiceOf(items, frame.card ? frame.card.socketKey : "")
                        itemLabel: function (item) {
                            return item.label;
                        }
                        entryLead: Component {
                            SocketIcon {
                                property var entry: null
                                iconKey: entry ? entry.icon : null
                                on: true
                            }
                        }
                        changeAction: function (item) {
                            frame.card.pickSocket(item.value);
                        }
                    }
                    Text {
                        objectName: "selectSocketHint"
                        visible: frame.card !== null && frame.card.socketKey === ""
                        text: "Select a socket"
                        textFormat: Text.PlainText
                        color: Ko.danger
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                    }
                }
                CasoruDropdown {
                    objectName: "socketAction"
                    width: 180
                    enabled: !frame.locked
                    label: "Action"
                    items: [{
                            "value": "on",
                            "label": "Turn On"
                        }, {
                            "value": "off",
                            "label": "Turn Off"
                        }]
                    value: frame.card && frame.card.socketAction === "off" ? items[1] : items[0]
                    itemLabel: function (item) {
                        return item.label;
                    }
                    changeAction: function (item) {
                        frame.card.setSocketAction(item.value);
                    }
                }
            }
        }
    }
}
