import QtQuick
import Casoru.Ui

// A call in the conversation's timeline: which way it went, voice or video,
// how it ended, when, and how long it lasted, in a box edged in the status
// colour (green for a call that ran, red otherwise) with the call-back sign
// on the right. A tap anywhere offers to call back.
Item {
    id: root
    // {incoming, isVideo, outcome, title, status, when, duration, answered, titleMissed}
    property var call: ({})
    signal tapped()

    readonly property color statusColor: root.call.answered ? Ko.success : Ko.danger
    implicitHeight: card.height
    height: implicitHeight

    Rectangle {
        id: card
        objectName: "callCard"
        // Room for the texts and, beside them, the call-back sign: the
        // texts never run under it, and are cut short when the card is narrow.
        readonly property real textsWidth: Math.max(16 + 6 + title.implicitWidth,
                                                    status.implicitWidth + details.implicitWidth)
        readonly property real fullWidth: 12 + 36 + 10 + textsWidth + 10 + 32 + 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Math.max(260, fullWidth))
        height: 60
        radius: 14
        color: Ko.surface
        border.color: Ko.alpha(root.statusColor, 0.45)
        border.width: 1
        Row {
            id: content
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                color: Ko.alpha(root.statusColor, 0.14)
                CasoruIcon {
                    objectName: "callDirection"
                    anchors.centerIn: parent
                    size: 18
                    source: root.call.incoming ? "assets/icons/ui/call_received.svg" : "assets/icons/ui/call_made.svg"
                    color: root.statusColor
                }
            }
            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                width: Math.min(card.textsWidth, card.width - 12 - 36 - 10 - 10 - 32 - 12)
                Row {
                    spacing: 6
                    CasoruIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16
                        source: root.call.isVideo ? "assets/icons/ui/videocam.svg" : "assets/icons/call.svg"
                        color: root.call.titleMissed ? Ko.danger : Ko.text
                    }
                    Text {
                        id: title
                        objectName: "callTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, texts.width - 22)
                        elide: Text.ElideRight
                        text: root.call.title || ""
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: root.call.titleMissed ? Ko.danger : Ko.text
                    }
                }
                Row {
                    spacing: 0
                    Text {
                        id: status
                        objectName: "callStatus"
                        width: Math.min(implicitWidth, texts.width)
                        elide: Text.ElideRight
                        text: root.call.status || ""
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        color: root.statusColor
                    }
                    Text {
                        id: details
                        objectName: "callDetails"
                        width: Math.min(implicitWidth, Math.max(0, texts.width - status.width))
                        elide: Text.ElideRight
                        text: [root.call.when, root.call.duration]
                              .filter(function (part) { return part !== undefined && part !== "" })
                              .map(function (part) { return " • " + part }).join("")
                        textFormat: Text.PlainText
                        font.family: Ko.bodyFont
                        font.pixelSize: 12
                        color: Ko.textMuted
                    }
                }
            }
        }
        Rectangle {
            objectName: "callBack"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 16
            color: Ko.alpha(Ko.success, 0.14)
            CasoruIcon {
                anchors.centerIn: parent
                size: 16
                source: "assets/icons/call.svg"
                color: Ko.success
            }
        }
        TapHandler {
            onTapped: root.tapped()
        }
    }
}
