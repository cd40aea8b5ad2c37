import QtQuick
import Casoru.Features
// The call screens' bottom bar on a dark translucent pill: More, camera,
// audio output, microphone and end, drawn from the controls' state. The
// screen opens the sheets and ends the call; `used` tells it a control was
// used, so its auto-hide starts again.
Rectangle {
    id: bar
    property CallControlsState controls: null
    // Whether the bar is shown: a hidden bar's buttons show no hints.
    property bool revealed: true
    // The screen's keeper of Tab among its own controls (see CallControlButton).
    property var focusWrap: null
    signal moreRequested()
    signal audioRequested()
    signal hangUpRequested()
    signal used()

    objectName: "callControlBar"
    width: row.implicitWidth + 24
    height: row.implicitHeight + 20
    radius: height / 2
    color: "#b3101317"
    border.color: "#1fffffff"
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 14
        CallControlButton {
            revealed: bar.revealed
            focusWrap: bar.focusWrap
            objectName: "callMoreButton"
            icon: "assets/icons/ui/more_horiz.svg"
            hint: "More"
            onTapped: bar.moreRequested()
        }
        CallControlButton {
            revealed: bar.revealed
            focusWrap: bar.focusWrap
            objectName: "callCameraButton"
            icon: bar.controls ? bar.controls.cameraIcon : ""
            highlighted: bar.controls !== null && bar.controls.cameraHighlighted
            hint: bar.controls !== null && bar.controls.isCameraOff ? "Turn camera on" : "Turn camera off"
            onTapped: {
                if (bar.controls)
                    bar.controls.toggleCamera();
                bar.used();
            }
        }
        CallControlButton {
            revealed: bar.revealed
            focusWrap: bar.focusWrap
            objectName: "callAudioButton"
            icon: bar.controls ? bar.controls.audioIcon : ""
            highlighted: bar.controls !== null && bar.controls.audioHighlighted
            hint: "Audio output"
            onTapped: bar.audioRequested()
        }
        CallControlButton {
            revealed: bar.revealed
            focusWrap: bar.focusWrap
            objectName: "callMicButton"
            icon: bar.controls ? bar.controls.micIcon : ""
            highlighted: bar.controls !== null && bar.controls.micHighlighted
            hint: bar.controls !== null && bar.controls.isMuted ? "Unmute" : "Mute"
            onTapped: {
                if (bar.controls)
                    bar.controls.toggleMute();
                bar.used();
            }
        }
        CallControlButton {
            revealed: bar.revealed
            focusWrap: bar.focusWrap
            objectName: "callHangUpButton"
            icon: "assets/icons/ui/call_end.svg"
            fillColor: "#e5484d"
            hint: "End call"
            onTapped: bar.hangUpRequested()
        }
    }
}
