pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui
import Casoru.Features

// The providers the backend has paused after repeated failures, with when
// each resumes. Takes no room at all until the first answer, and while no
// provider is paused.
Item {
    id: root
    readonly property alias healthState: hs
    objectName: "ProviderHealthView"
    width: parent ? parent.width : 0
    implicitHeight: hs.hasCard ? box.implicitHeight : 0
    height: implicitHeight

    ProviderHealthViewState {
        id: hs
        // The card stays visible at no height, so it keeps reading while shown.
        shown: root.visible
    }

    Rectangle {
        id: box
        objectName: "healthCard"
        visible: hs.hasCard
        width: root.width
        implicitHeight: column.implicitHeight + 24
        radius: 10
        color: Ko.alpha(Ko.warning, 0.10)
        border.color: Ko.alpha(Ko.warning, 0.35)
        border.width: 1

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            Item {
                width: parent.width
                height: 24
                CasoruIcon {
                    id: healthIcon
                    anchors.verticalCenter: parent.verticalCenter
                    source: "assets/icons/ui/monitor_heart.svg"
                    size: 20
                    color: Ko.warning
                }
                Text {
                    anchors.left: healthIcon.right
                    anchors.leftMargin: 8
                    anchors.right: count.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "AI provider health"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                Text {
                    id: count
                    objectName: "healthCount"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: hs.countText
                    textFormat: Text.PlainText
                    color: Ko.warning
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            Text {
                width: parent.width
                text: "These providers are temporarily paused after repeated failures — chats automatically use the next one in your fallback order."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Ko.textMuted
                font.family: Ko.bodyFont
                font.pixelSize: 12
            }
            Repeater {
                model: hs.providers
                delegate: Item {
                    id: row
                    required property int index
                    required property string line
                    required property string fails
                    objectName: "healthRow:" + index
                    width: column.width
                    height: 24
                    CasoruIcon {
                        id: pause
                        anchors.verticalCenter: parent.verticalCenter
                        source: "assets/icons/ui/pause_circle.svg"
                        size: 18
                        color: Ko.warning
                    }
                    Text {
                        objectName: "healthLine"
                        anchors.left: pause.right
                        anchors.leftMargin: 8
                        anchors.right: failCount.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.line
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Ko.text
                        font.family: Ko.bodyFont
                        font.pixelSize: 13
                    }
                    Text {
                        id: failCount
                        objectName: "healthFails"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.fails !== ""
                        text: row.fails
                        textFormat: Text.PlainText
                        color: Ko.textMuted
                        font.family: Ko.bodyFont
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
