pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// The user's starred messages, newest first; a tap opens the message in
// its chat, "Unstar" removes the star.
Item {
    id: list
    required property UnifiedMessagesScreenState st
    readonly property StarredMessageModel model: st.starred
    objectName: "starredList"

    CasoruSpinner {
        objectName: "starredSpinner"
        anchors.centerIn: parent
        size: 28
        visible: !list.model.loaded
    }
    Text {
        objectName: "starredEmpty"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: list.model.loaded && list.model.count === 0
        text: "No starred messages yet.\nLong-press a message and choose Star."
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Ko.textMuted
        font.family: Ko.bodyFont
        font.pixelSize: 14
    }
    ListView {
        anchors.fill: parent
        visible: list.model.loaded && list.model.count > 0
        clip: true
        model: list.model
        delegate: Item {
            id: entry
            required property int index
            required property string title
            required property string subtitle
            objectName: "starredRow:" + index
            width: ListView.view.width
            height: Math.max(60, words.height + 20)
            TapHandler {
                onTapped: list.st.openStarredAt(entry.index)
            }
            MaterialIcon {
                id: star
                x: 16
                name: "star"
                size: 22
                color: Ko.warning
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: words
                anchors.left: star.right
                anchors.leftMargin: 14
                anchors.right: unstar.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "starredTitle"
                    width: parent.width
                    text: entry.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                }
                Text {
                    objectName: "starredSubtitle"
                    width: parent.width
                    text: entry.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Ko.textMuted
                    font.family: Ko.bodyFont
                    font.pixelSize: 11
                }
            }
            ToolButton {
                id: unstar
                objectName: "unstarButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                ToolTip.visible: hovered
                ToolTip.text: "Unstar"
                ToolTip.delay: 500
                contentItem: MaterialIcon {
                    name: "star_border"
                    size: 20
                    color: Ko.textMuted
                }
                onClicked: list.st.unstarAt(entry.index)
            }
        }
    }
}
