import QtQuick
import Casoru.Ui

// One phone line as a card: its badge, name and adapter with the status
// chip, who is on the line, and the controls of its state. The typed number
// belongs to the tile and stays across the line's changes of state.
KoSurface {
    id: tile
    required property string lineId
    required property string label
    required property string adapter
    required property string lineState
    required property string detail
    required property string statusText
    required property string statusTone
    required property string statusIcon
    required property string icon
    signal dialRequested(string lineId, string number)
    signal answerRequested(string lineId)
    signal hangUpRequested(string lineId)
    property string typed: ""
    // "Call" needs an idle line and a number that is more than blanks.
    readonly property bool callAllowed: lineState === "idle" && typed.trim() !== ""
    objectName: "phoneLineTile:" + lineId
    padding: 16

    Column {
        width: tile.width - 2 * tile.padding
        spacing: 14
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 44
                height: 44
                radius: Ko.s.pill || Ko.s.roundIcons ? 22 : Ko.s.controlRadius
                color: Ko.alpha(Ko.primary, 0.14)
                CasoruIcon {
                    objectName: "lineIcon"
                    anchors.centerIn: parent
                    source: tile.icon
                    size: 22
                    color: Ko.primary
                }
            }
            Column {
                width: parent.width - 44 - chip.width - 2 * parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "lineLabel"
                    width: parent.width
                    text: tile.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "lineAdapter"
                    width: parent.width
                    text: tile.adapter
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 13
                }
            }
            CasoruChip {
                id: chip
                objectName: "lineStatus"
                anchors.verticalCenter: parent.verticalCenter
                label: tile.statusText
                icon: tile.statusIcon
                tone: tile.statusTone
                selected: true
            }
        }
        Text {
            objectName: "lineDetail"
            visible: tile.detail !== ""
            width: parent.width
            text: tile.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 14
        }
        Row {
            visible: tile.lineState === "ringing"
            width: parent.width
            spacing: 10
            CasoruButton {
                objectName: "lineAnswer"
                width: (parent.width - parent.spacing) / 2
                expand: true
                label: "Answer"
                icon: "assets/icons/call.svg"
                action: function () { tile.answerRequested(tile.lineId) }
            }
            CasoruButton {
                objectName: "lineDecline"
                width: (parent.width - parent.spacing) / 2
                expand: true
                variant: "danger"
                label: "Decline"
                icon: "assets/icons/ui/call_end.svg"
                action: function () { tile.hangUpRequested(tile.lineId) }
            }
        }
        CasoruButton {
            objectName: "lineHangUp"
            visible: tile.lineState === "inCall"
            width: parent.width
            expand: true
            variant: "danger"
            label: "Hang up"
            icon: "assets/icons/ui/call_end.svg"
            action: function () { tile.hangUpRequested(tile.lineId) }
        }
        Item {
            visible: tile.lineState === "idle" || tile.lineState === "offline"
            width: parent.width
            height: Math.max(field.implicitHeight, callButton.height)
            CasoruTextField {
                id: field
                objectName: "lineNumber"
                anchors.left: parent.left
                anchors.right: callButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                hint: tile.lineState === "offline" ? "Line offline" : "Number to call"
                keyboardType: "phone"
                prefixIcon: "assets/icons/ui/dialpad.svg"
                text: tile.typed
                changeAction: function (t) { tile.typed = t }
                submitAction: function () { if (tile.callAllowed) tile.dialRequested(tile.lineId, tile.typed.trim()) }
            }
            CasoruButton {
                id: callButton
                objectName: "lineCall"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: "Call"
                size: "md"
                icon: "assets/icons/call.svg"
                action: tile.callAllowed ? function () { tile.dialRequested(tile.lineId, tile.typed.trim()) } : null
            }
        }
    }
}
