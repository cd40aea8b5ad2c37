import QtQuick
import Casoru.Widgets
import Casoru.Features

// "Temperature Actions": the temperature and humidity rules of one sensor.
Item {
    id: root
    property var route
    readonly property alias screenState: st
    readonly property alias body: rulesBody
    objectName: "TemperatureActionsScreen"

    TemperatureActionsScreenState {
        id: st
    }
    // The device lists load at once; the arguments are read once the first
    // frame is up.
    Component.onCompleted: {
        st.start();
        const args = root.route ? root.route.arguments : undefined;
        Qt.callLater(function () {
                st.readArguments(args);
            });
    }

    DashboardScaffold {
        anchors.fill: parent
        title: st.title
        currentRoute: "/dashboard/temperature-actions"
        body: RuleListBody {
            id: rulesBody
            listState: st
            headerGlyph: "thermostat"
            ruleDelegate: Component {
                TemperatureRuleCard {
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
