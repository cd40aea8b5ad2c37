import QtQuick
import Casoru.Ui

// A call in the conversation's timeline: which way it went, voice or video,
// how it ended, when, and how long it lasted. Drawn at seven tenths of a
// bubble's size; a tap offers to call back.
Item {
    id: root
    // {incoming, isVideo, outcome, title, status, when, duration}
    property var call: ({})
    signal tapped()

    readonly property real unit: 0.7
    readonly property bool missed: call.outcome === "missed" || call.outcome === "declined"
    implicitHeight: card.height
    height: implicitHeight

    Rectangle {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, content.implicitWidth + 28 * root.unit)
        height: content.implicitHeight + 20 * root.unit
        radius: 16 * root.unit
        color: Ko.surfaceAlt
        border.color: Ko.border
        border.width: 1
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8 * root.unit
            CasoruIcon {
                objectName: "callDirection"
                anchors.verticalCenter: parent.verticalCenter
                size: 18 * root.unit
                source: root.call.incoming ? "assets/icons/ui/call_received.svg" : "assets/icons/ui/call_made.svg"
                color: root.missed ? Ko.danger : Ko.success
            }
            CasoruIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 22 * root.unit
                source: root.call.isVideo ? "assets/icons/ui/videocam.svg" : "assets/icons/call.svg"
                color: Ko.accent
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "callTitle"
                    text: root.call.title || ""
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: Math.round(15 * root.unit)
                    font.weight: Font.DemiBold
                    color: Ko.text
                }
                Text {
                    objectName: "callDetails"
                    text: [root.call.status, root.call.when, root.call.duration]
                          .filter(function (part) { return part !== undefined && part !== "" }).join(" · ")
                    textFormat: Text.PlainText
                    font.family: Ko.bodyFont
                    font.pixelSize: Math.max(9, Math.round(12 * root.unit))
                    color: root.missed ? Ko.danger : Ko.textMuted
                }
            }
        }
        TapHandler {
            onTapped: root.tapped()
        }
    }
}
