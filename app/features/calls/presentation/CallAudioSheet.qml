pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features
// The audio output sheet: one row per route (the current one in green with
// a check), then the sound mute, which stays open and redraws when tapped.
CallSheet {
    id: sheet
    property CallControlsState controls: null
    // A group call silences more than one person.
    property bool group: false

    objectName: "callAudioSheet"

    Text {
        objectName: "audioSheetTitle"
        width: parent.width
        height: 44
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: "Audio output"
        color: sheet.ink
        font.family: Ko.headingFont
        font.pixelSize: 17
        font.weight: Font.Bold
    }
    Repeater {
        model: sheet.controls ? sheet.controls.audioRoutes : []
        delegate: CallSheetRow {
            required property var modelData
            required property int index
            objectName: "audioRoute:" + index
            title: modelData.label
            icon: modelData.icon
            trailingIcon: modelData.current ? "assets/icons/ui/check.svg" : ""
            tint: modelData.current ? sheet.accent : sheet.ink
            onTapped: {
                const route = modelData.route;
                sheet.close();
                if (sheet.controls)
                    sheet.controls.setAudioRoute(route);
            }
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: sheet.divider
    }
    Item { width: 1; height: 8 }
    CallSheetRow {
        id: muteTile
        readonly property bool muted: sheet.controls !== null && sheet.controls.outputMuted
        objectName: "outputMuteTile"
        title: muted ? "Sound muted" : "Mute sound"
        subtitle: sheet.group ? "Silence everyone else’s audio" : "Silence the other person’s audio"
        icon: muted ? "assets/icons/ui/volume_off.svg" : "assets/icons/ui/volume_down.svg"
        trailingIcon: muted ? "assets/icons/ui/check.svg" : ""
        tint: muted ? "#ff6b6b" : sheet.ink
        fill: muted ? "#26ff6b6b" : "transparent"
        outline: muted ? "#99ff6b6b" : "transparent"
        onTapped: if (sheet.controls) sheet.controls.toggleOutputMute()
    }
}
