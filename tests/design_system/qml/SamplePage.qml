import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Casoru.Ui

// A page of standard controls under the app style, for restyling checks
// and screenshots.
Page {
    id: page
    objectName: "samplePage"
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton { text: "\u2190" }
            Label {
                text: "Living room"
                font.family: CasoruTheme.data.appBar.title.family
                font.pixelSize: CasoruTheme.data.appBar.title.size
                font.weight: CasoruTheme.data.appBar.title.weight
                Layout.fillWidth: true
            }
            ToolButton { text: "\u22EE" }
        }
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        Frame {
            Layout.fillWidth: true
            ColumnLayout {
                anchors.fill: parent
                spacing: 10
                Label {
                    text: "Climate"
                    font.family: CasoruTheme.data.textTheme.titleMedium.family
                    font.pixelSize: CasoruTheme.data.textTheme.titleMedium.size
                    font.weight: CasoruTheme.data.textTheme.titleMedium.weight
                }
                Label { text: "Keeps the room at 21 °C while someone is home."; color: Ko.textMuted }
                RowLayout {
                    spacing: 12
                    Switch { checked: true; text: "Heating" }
                    CheckBox { checked: true; text: "Eco" }
                    RadioButton { checked: true; text: "Auto" }
                }
                Slider { value: 0.6; Layout.fillWidth: true }
                ProgressBar { value: 0.35; Layout.fillWidth: true }
            }
        }
        TextField { placeholderText: "Device name"; Layout.fillWidth: true }
        RowLayout {
            spacing: 10
            Button { objectName: "primaryButton"; text: "Save" }
            Button { text: "Cancel"; flat: true }
            RoundButton { text: "+" }
            BusyIndicator { running: false; implicitWidth: 36; implicitHeight: 36 }
            CasoruIcon { source: "assets/icons/ui/light_mode.svg"; size: 24; color: Ko.accent }
        }
        Item { Layout.fillHeight: true }
    }
}
