pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui

// The reactions under a bubble, one chip per emoji in the order given:
// the emoji, its count from 2 on, outlined in the accent colour when one of
// them is the user's own. A tap hands the chip's emoji to toggle.
Item {
    id: root
    // [{emoji, count, mine}] in the order the chips show.
    property var groups: []
    property bool isMine: false
    signal toggle(string emoji)

    objectName: "reactionChips"
    implicitWidth: flow.implicitWidth
    implicitHeight: root.groups.length > 0 ? flow.implicitHeight + 6 : 0
    visible: root.groups.length > 0

    Flow {
        id: flow
        y: 2
        width: root.width
        spacing: 4
        layoutDirection: root.isMine ? Qt.RightToLeft : Qt.LeftToRight
        Repeater {
            model: root.groups
            delegate: Rectangle {
                id: chip
                required property var modelData
                readonly property bool own: modelData.mine === true
                objectName: "reaction-" + modelData.emoji
                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: chipRow.implicitHeight + 6
                radius: height / 2
                color: own ? Ko.primarySoft : Ko.surfaceAlt
                border.color: own ? Ko.accent : Ko.border
                border.width: own ? 1.2 : 1
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        text: chip.modelData.emoji
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "reactionCount"
                        visible: chip.modelData.count > 1
                        text: String(chip.modelData.count)
                        color: chip.own ? Ko.accent : Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                CasoruTap {
                    onTapped: root.toggle(chip.modelData.emoji)
                }
            }
        }
    }
}
