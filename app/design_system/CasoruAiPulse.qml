import QtQuick
import Casoru.Ui
// The AI-at-work emblem in a square of `size`; see CasoruAiPulseItem.
CasoruAiPulseItem {
    property real size: 150
    implicitWidth: size
    implicitHeight: size
}
