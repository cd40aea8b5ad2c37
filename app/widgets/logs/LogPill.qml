import QtQuick
import Casoru.Ui

// A state label of a log row: its text in the tone's colour on a fully
// rounded background of that colour at 16 % opacity, small and extra bold.
// tone: "info", "online", "offline", "warning", "danger".
Rectangle {
    id: pill
    property string text: ""
    property string tone: "warning"
    readonly property color toneColor: tone === "info" ? Ko.info
        : tone === "online" ? Ko.online
        : tone === "offline" ? Ko.offline
        : tone === "danger" ? Ko.danger
        : Ko.warning
    objectName: "logPill"
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Ko.alpha(toneColor, 0.16)
    Text {
        id: label
        objectName: "logPillText"
        anchors.centerIn: parent
        text: pill.text
        textFormat: Text.PlainText
        color: pill.toneColor
        font.family: Ko.bodyFont
        font.pixelSize: 11
        font.weight: Font.ExtraBold
    }
}
