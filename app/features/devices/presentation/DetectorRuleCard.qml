import QtQuick
import Casoru.Ui

// A detector's alarm rule: which reading, a yes/no test or a threshold,
// for how long; and what happens.
RuleCardFrame {
    id: detectorCard
    conditionRow: Component {
        Flow {
            spacing: 12
            // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
            enabled: !detectorCard.locked // qmllint disable unqualified
            CasoruDropdown {
                objectName: "conditionMetric"
                width: 220
                label: "Condition"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                items: detectorCard.card ? detectorCard.card.metricChoices : [] // qmllint disable unqualified
                value: detectorCard.choiceOf(items, detectorCard.card ? detectorCard.card.metricChoice : "") // qmllint disable unqualified
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    detectorCard.card.setMetric(item.value);
                }
            }
            CasoruDropdown {
                objectName: "conditionComparison"
                width: 160
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                label: detectorCard.card && detectorCard.card.boolMetric ? "When" : "Operator" // qmllint disable unqualified
                items: detectorCard.card ? detectorCard.card.comparisonChoices : [] // qmllint disable unqualified
                value: detectorCard.choiceOf(items, detectorCard.card ? detectorCard.card.comparisonChoice : "") // qmllint disable unqualified
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    detectorCard.card.setComparison(item.value);
                }
            }
            RuleNumberField {
                objectName: "conditionThreshold"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                visible: detectorCard.card !== null && detectorCard.card.thresholdShown // qmllint disable unqualified
                card: detectorCard.card // qmllint disable unqualified
                key: "value"
                label: "Threshold"
            }
            RuleNumberField {
                objectName: "conditionSustain"
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                card: detectorCard.card // qmllint disable unqualified
                key: "durationMin"
                label: "Sustain for (min)"
            }
        }
    }
}
