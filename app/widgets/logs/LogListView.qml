pragma ComponentBehavior: Bound
import QtQuick
import Casoru.Ui

// The list area of a log screen: dense rows separated by thin dividers,
// each with its state label in front, the details as title and the time as
// subtitle in the muted colour; a centred muted text when nothing is shown.
// Rows are built as they scroll into view. The model's rows carry the roles
// pill, tone, title and subtitle.
Item {
    id: area
    property var model: null
    property string emptyText: "No logs"
    readonly property alias list: list
    objectName: "logListArea"

    ListView {
        id: list
        objectName: "logList"
        anchors.fill: parent
        clip: true
        model: area.model
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        delegate: Item {
            id: row
            required property int index
            required property string pill
            required property string tone
            required property string title
            required property string subtitle
            objectName: "logRow:" + index
            width: ListView.view.width
            height: Math.max(52, texts.implicitHeight + 16)
            // A fixed lane for the labels, so the details line up.
            Item {
                id: pillLane
                x: 16
                width: Math.max(84, pillItem.implicitWidth)
                height: parent.height
                LogPill {
                    id: pillItem
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.pill
                    tone: row.tone
                }
            }
            Column {
                id: texts
                anchors.left: pillLane.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "logRowTitle"
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Text {
                    objectName: "logRowSubtitle"
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 12
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Ko.border
                visible: row.index < list.count - 1
            }
        }
    }
    Text {
        objectName: "logEmpty"
        anchors.centerIn: parent
        visible: list.count === 0
        text: area.emptyText
        textFormat: Text.PlainText
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
}
