pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features
// The tone incoming calls ring with on this computer; a tap chooses a tone
// and plays it once.
Item {
    id: root
    property var route
    objectName: "CallRingtoneScreen"
    readonly property alias screenState: st

    CallRingtoneScreenState { id: st }

    component ToneRow: SettingsChoiceRow {
        required property int index
        readonly property var tone: st.tones[index]
        objectName: "tone-" + tone.tone
        icon: tone.icon
        title: tone.title
        description: tone.description
        selected: st.selected === tone.tone
        action: function () { st.choose(tone.tone) }
    }

    DashboardScaffold {
        anchors.fill: parent
        title: "Call ringtone"
        currentRoute: "/dashboard/settings"
        body: Item {
            CasoruSpinner {
                objectName: "ringtoneSpinner"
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
                        icon: "assets/icons/ui/notifications_active.svg"
                        text: "Choose the tone that plays for incoming calls on this device. Tap a tone to preview it."
                    }
                    CasoruSettingsSection {
                        width: parent.width
                        title: "Call ringtone"
                        ToneRow { index: 0 }
                        ToneRow { index: 1 }
                        ToneRow { index: 2 }
                        ToneRow { index: 3 }
                    }
                }
            }
        }
    }
}
