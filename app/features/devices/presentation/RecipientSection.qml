pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// One recipient list of a rule card: a small label, the entries as chips
// (each removable while the card is unlocked) and a field that adds an
// entry on Enter. A refused entry stays in the field with the reason.
Column {
    id: section
    property RuleCardState card: null
    property string list: ""
    property string title: ""
    property string hint: ""
    property color titleColor: Ko.textMuted
    readonly property var entries: card ? card[list] : []
    readonly property bool removable: card !== null && !card.locked
    spacing: 6

    Text {
        text: section.title
        textFormat: Text.PlainText
        color: section.titleColor
        font.family: Ko.bodyFont
        font.pixelSize: 12
    }
    Flow {
        width: parent.width
        spacing: 6
        visible: section.entries.length > 0
        Repeater {
            model: section.entries
            delegate: CasoruChip {
                required property int index
                required property string modelData
                objectName: "recipient:" + section.list + ":" + index
                label: modelData
                icon: section.removable ? "assets/icons/ui/close.svg" : ""
                action: section.removable ? function () {
                    section.card.removeRecipient(section.list, index);
                } : null
            }
        }
    }
    CasoruTextField {
        objectName: "recipientEntry:" + section.list
        width: Math.min(parent.width, 360)
        enabled: section.removable
        hint: section.hint
        text: section.card ? section.card.fields[section.list] : ""
        errorText: section.card && section.card.refusals[section.list] !== undefined ? section.card.refusals[section.list] : ""
        changeAction: function (value) {
            section.card.typeEntry(section.list, value);
        }
        submitAction: function () {
            section.card.submitEntry(section.list);
        }
    }
}
