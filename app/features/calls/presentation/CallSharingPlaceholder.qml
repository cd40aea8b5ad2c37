import QtQuick
import Casoru.Ui
// What a call screen draws while this side shares its screen: no call
// video at all, so the shared picture never captures the call itself.
Rectangle {
    id: placeholder
    readonly property color ink: "#ffffff"
    readonly property color inkMuted: "#b8bec7"

    gradient: Gradient {
        GradientStop { position: 0; color: "#1d2430" }
        GradientStop { position: 1; color: "#0b0d12" }
    }
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 32
            color: "#2f9e5b"
            CasoruIcon {
                anchors.centerIn: parent
                source: "assets/icons/ui/screen_share.svg"
                size: 32
                color: placeholder.ink
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "You’re sharing your screen"
            color: placeholder.ink
            font.family: Ko.bodyFont
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "The call video is hidden here so it isn’t captured while you broadcast your screen."
            color: placeholder.inkMuted
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
    }
}
