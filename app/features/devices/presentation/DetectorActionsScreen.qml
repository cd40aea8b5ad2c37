import QtQuick
import Casoru.Widgets
import Casoru.Features

// "<Kind> Actions": the alarm rules of one flame, gas or smoke detector.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias body: rulesBody
    objectName: "DetectorActionsScreen"

    DetectorActionsScreenState {
        id: st
    }
    Component.onCompleted: {
        st.readArguments(root.route ? root.route.arguments : undefined);
        st.start();
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/detector-actions"
        body: RuleListBody {
            id: rulesBody
            listState: st
            headerGlyph: "warning"
            ruleDelegate: Component {
                DetectorRuleCard {
                    required property int index
                    required property string ruleId
                    objectName: "ruleCard:" + index
                    // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                    card: st.cardFor(ruleId) // qmllint disable unqualified
                }
            }
        }
    }
}
