pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Widgets

// The menu of one message: the quick reactions above (when the message
// may be reacted to), then one row per action. It only shows what it is
// given and reports the choice.
Item {
    id: card
    // [{name, label, icon, destructive}] in menu order.
    property var actions: []
    // Emojis the user already put on the message.
    property var myReactions: []
    property bool showReactions: false
    property var quickReactions: ["👍", "❤️", "😂", "😮", "😢", "🙏"]
    signal action(string name)
    signal react(string emoji)
    signal moreReactions()
    readonly property real cardWidth: 232

    objectName: "messageContextMenuCard"
    width: cardWidth
    implicitHeight: column.implicitHeight
    height: implicitHeight

    // Fades in and grows from its top centre.
    opacity: 0
    scale: 0.85
    transformOrigin: Item.Top
    Component.onCompleted: appear.start()
    ParallelAnimation {
        id: appear
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "scale"; to: 1; duration: 160; easing.type: Easing.OutBack }
    }

    Column {
        id: column
        width: parent.width
        spacing: 8

        Rectangle {
            objectName: "quickReactions"
            visible: card.showReactions
            width: reactionRow.implicitWidth + 12
            height: 48
            radius: 24
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            Row {
                id: reactionRow
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: card.quickReactions
                    delegate: Item {
                        id: quick
                        required property string modelData
                        readonly property bool mine: card.myReactions.indexOf(modelData) >= 0
                        objectName: "quick-react-" + modelData
                        width: 34
                        height: 34
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: quick.mine ? Ko.primarySoft : (quickTap.pressed ? Ko.alpha(Ko.text, 0.06) : "transparent")
                        }
                        Text {
                            anchors.centerIn: parent
                            text: quick.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            color: Ko.text
                        }
                        CasoruTap {
                            id: quickTap
                            onTapped: card.react(quick.modelData)
                        }
                    }
                }
                Item {
                    objectName: "quick-react-more"
                    width: 34
                    height: 34
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Ko.alpha(Ko.text, moreTap.pressed ? 0.1 : 0.05)
                    }
                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "add"
                        size: 20
                        color: Ko.textMuted
                    }
                    CasoruTap {
                        id: moreTap
                        onTapped: card.moreReactions()
                    }
                }
            }
        }

        Rectangle {
            objectName: "menuActions"
            width: card.cardWidth
            height: actionColumn.height + 16
            radius: 14
            color: Ko.surface
            border.color: Ko.border
            border.width: 1
            Column {
                id: actionColumn
                y: 8
                width: parent.width
                Repeater {
                    model: card.actions
                    delegate: Item {
                        id: entry
                        required property var modelData
                        readonly property color tone: modelData.destructive ? Ko.danger : Ko.text
                        objectName: "menu-" + modelData.name
                        width: actionColumn.width
                        height: 40
                        Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            radius: 8
                            color: entryTap.pressed ? Ko.alpha(Ko.text, 0.06) : "transparent"
                        }
                        MaterialIcon {
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.icon
                            size: 20
                            color: entry.tone
                        }
                        Text {
                            objectName: "menuLabel"
                            x: 48
                            width: parent.width - x - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: entry.tone
                            font.family: Ko.bodyFont
                            font.pixelSize: 14
                        }
                        CasoruTap {
                            id: entryTap
                            onTapped: card.action(entry.modelData.name)
                        }
                    }
                }
            }
        }
    }
}
