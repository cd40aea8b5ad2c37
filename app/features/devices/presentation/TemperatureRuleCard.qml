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
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            enabled: !temperatureCard.locked // qmllint disable unqualified
            readonly property string unit: temperatureCard.card ? temperatureCard.card.unit : "" // qmllint disable unqualified
            CasoruDropdown {
                objectName: "conditionMetric"
                width: 180
                label: "Metric"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                items: temperatureCard.card ? temperatureCard.card.metricChoices : [] // qmllint disable unqualified
                value: temperatureCard.choiceOf(items, temperatureCard.card ? temperatureCard.card.metricChoice : "") // qmllint disable unqualified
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
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                items: temperatureCard.card ? temperatureCard.card.comparisonChoices : [] // qmllint disable unqualified
                value: temperatureCard.choiceOf(items, temperatureCard.card ? temperatureCard.card.comparisonChoice : "") // qmllint disable unqualified
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    temperatureCard.card.setComparison(item.value);
                }
            }
            RuleNumberField {
                objectName: "conditionMin"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: temperatureCard.card !== null && temperatureCard.card.rangeShown // qmllint disable unqualified
                card: temperatureCard.card // qmllint disable unqualified
                key: "min"
                label: "Min " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionMax"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: temperatureCard.card !== null && temperatureCard.card.rangeShown // qmllint disable unqualified
                card: temperatureCard.card // qmllint disable unqualified
                key: "max"
                label: "Max " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionThreshold"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: temperatureCard.card !== null && temperatureCard.card.thresholdShown // qmllint disable unqualified
                card: temperatureCard.card // qmllint disable unqualified
                key: "value"
                label: "Threshold " + conditionFlow.unit
            }
            RuleNumberField {
                objectName: "conditionSustain"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                card: temperatureCard.card // qmllint disable unqualified
                key: "durationMin"
                label: "Sustain for (min)"
            }
        }
    }
}
