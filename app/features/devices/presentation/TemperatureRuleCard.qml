import QtQuick
import Casoru.Ui

// A sensor's threshold rule: temperature or humidity above, below or
// outside a range, for how long; and what happens.
RuleCardFrame {
    id: temperatureCard
    sectionColor: "grey"
    conditionRow: Component {
        Flow {
            id: conditionFlow
            spacing: 12
            enabled: !temperatureCard.locked
            readonly property string unit: temperatureCard.card ? temperatureCard.card.unit : ""
            CasoruDropdown {
                objectName: "conditionMetric"
                width: 180
                label: "Metric"
                items: temperatureCard.card ? temperatureCard.card.metricChoices : []
                value: temperatureCard.choiceOf(items, temperatureCard.card ? temperatureCard.card.metricChoice : "")
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    temperatureCard.card.setMetric(item.value);
                }
            }
            CasoruDropdown {
                objectName: "conditionComparison"
                width: 180
                label: "Condition"
                items: temperatureCard.card ? temperatureCard.card.comparisonChoices : []
                value: temperatureCard.choiceOf(items, temperatureCard.card ? temperatureCard.card.comparisonChoice : "")
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    temperatureCard.card.setComparison(item.value);
                }
            }
            RuleNumberField {
                objectName: "conditionMin"
                visible: temperatureCard.card !== null && temperatureCard.card.rangeShown
                card: temperatureCard.card
                key: "min"
                label: "Min " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionMax"
                visible: temperatureCard.card !== null && temperatureCard.card.rangeShown
                card: temperatureCard.card
                key: "max"
                label: "Max " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionThreshold"
                visible: temperatureCard.card !== null && temperatureCard.card.thresholdShown
                card: temperatureCard.card
                key: "value"
                label: "Threshold " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionSustain"
                card: temperatureCard.card
                key: "durationMin"
                label: "Sustain for (min)"
            }
        }
    }
}
