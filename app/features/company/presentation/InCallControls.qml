import QtQuick
import Casoru.Ui
import Casoru.Features

// The company voice tab's controls of the call under way: mute, the output
// route, a keypad sheet whose keys go into the call as telephone tones, and
// hang up.
Flow {
    id: root
    readonly property alias controlsState: st
    objectName: "InCallControls"
    spacing: 10

    InCallControlsState { id: st }

    function openKeypad() {
        return CasoruBottomSheet.show(root, "Keypad", keypadSheet)
    }

    CasoruButton {
        objectName: "callMute"
        variant: "secondary"
        label: st.muteLabel
        icon: "assets/icons/mic.svg"
        action: st.muteEnabled ? function () { st.toggleMute() } : null
    }
    CasoruButton {
        objectName: "callSpeaker"
        variant: "secondary"
        label: st.speakerLabel
        icon: "assets/icons/ui/volume_up.svg"
        action: st.speakerEnabled ? function () { st.toggleSpeaker() } : null
    }
    CasoruButton {
        objectName: "callKeypad"
        variant: "secondary"
        label: "Keypad"
        icon: "assets/icons/ui/dialpad.svg"
        action: st.keypadEnabled ? function () { root.openKeypad() } : null
    }
    CasoruButton {
        objectName: "callHangUp"
        variant: "danger"
        label: "Hang up"
        icon: "assets/icons/ui/call_end.svg"
        action: function () { st.hangUp() }
    }

    Component {
        id: keypadSheet
        Item {
            property var sheet
            objectName: "keypadSheet"
            width: parent ? parent.width : 0
            implicitHeight: sheetPad.implicitHeight + 8
            CallDialpad {
                id: sheetPad
                anchors.horizontalCenter: parent.horizontalCenter
                showNumber: false
                // qmllint: an id of this file read in a component that a Loader or another file builds, which this Qt refuses to a bound file.
                digitAction: function (key) { st.sendDigit(key) } // qmllint disable unqualified
            }
        }
    }
}
