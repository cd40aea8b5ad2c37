import QtQuick
import Casoru.Ui

// A detector's alarm rule: which reading, a yes/no test or a threshold,
// for how long; and what happens.
RuleCardFrame {
    id: detectorCard
    conditionRow: Component {
        Flow {
            spacing: 12
            enabled: !detectorCard.locked
            CasoruDropdown {
                objectName: "conditionMetric"
                width: 220
                label: "Condition"
                items: detectorCard.card ? detectorCard.card.metricChoices : []
                value: detectorCard.choiceOf(items, detectorCard.card ? detectorCard.card.metricChoice : "")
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
                label: detectorCard.card && detectorCard.card.boolMetric ? "When" : "Operator"
                items: detectorCard.card ? detectorCard.card.comparisonChoices : []
                value: detectorCard.choiceOf(items, detectorCard.card ? detectorCard.card.comparisonChoice : "")
                itemLabel: function (item) {
                    return item.label;
                }
                changeAction: function (item) {
                    detectorCard.card.setComparison(item.value);
                }
            }
            RuleNumberField {
                objectName: "conditionThreshold"
                visible: detectorCard.card !== null && detectorCard.card.thresholdShown
                card: detectorCard.card
                key: "value"
                label: "Threshold"
            }
            RuleNumberField {
                objectName: "conditionSustain"
                card: detectorCard.card
                key: "durationMin"
                label: "Sustain for (min)"
            }
        }
    }
}
