import QtQuick
import Casoru.Ui
import Casoru.Features

// A number field of a rule card: it shows the card's text for its own
// condition member, and each keystroke stores the number (or null for text
// that is no number).
CasoruTextField {
    id: field
    property RuleCardState card: null
    property string key: ""
    width: 150
    keyboardType: "number"
    text: card ? card.fields[key] : ""
    changeAction: function (value) {
        field.card.typeNumber(field.key, value);
    }
}
