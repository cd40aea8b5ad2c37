pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// Whether received photos, videos and files download by themselves.
Item {
    id: root
    property var route
    objectName: "ChatAutoDownloadScreen"
    readonly property alias screenState: st

    ChatAutoDownloadScreenState { id: st }

    component RuleRow: SettingsChoiceRow {
        required property string kind
        required property bool on
        objectName: "autodl-" + kind + (on ? "-on" : "-off")
        title: on ? "On" : "Off (manual)"
        // qmllint: revision only makes the binding follow each change.
        selected: st.revision >= 0 && st.isOn(kind) === on
        action: function () { st.choose(kind, on) }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Auto-download"
        currentRoute: "/dashboard/settings"
        body: Item {
            CasoruSpinner {
                anchors.centerIn: parent
                visible: st.loading
            }
            Flickable {
                anchors.fill: parent
                visible: !st.loading
                clip: true
                contentWidth: width
                contentHeight: list.implicitHeight + 48
                boundsBehavior: Flickable.DragOverBounds
                Column {
                    id: list
                    width: Math.min(parent.width - 32, 720)
                    x: (parent.width - width) / 2
                    y: 16
                    spacing: 20
                    SettingsInfoBox {
                        width: parent.width
                        icon: "assets/icons/wifi.svg"
                        text: "Choose whether received chat media downloads automatically on this device. Photo previews always appear instantly."
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Photos"
                        RuleRow { kind: "photos"; on: true; icon: "assets/icons/camera.svg" }
                        RuleRow { kind: "photos"; on: false; icon: "assets/icons/camera.svg" }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Videos"
                        RuleRow { kind: "videos"; on: true; icon: "assets/icons/ui/play.svg" }
                        RuleRow { kind: "videos"; on: false; icon: "assets/icons/ui/play.svg" }
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Files & audio"
                        RuleRow { kind: "files"; on: true; icon: "assets/icons/ui/chat_bubble.svg" }
                        RuleRow { kind: "files"; on: false; icon: "assets/icons/ui/chat_bubble.svg" }
                    }
                }
            }
        }
    }
}
