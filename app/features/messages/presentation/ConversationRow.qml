import QtQuick
import QtQuick.Controls
import Casoru.Ui
import Casoru.Widgets
import Casoru.Features

// One conversation: avatar with presence dot, name, preview (or "typing…"),
// the meta line, the unread badge and the row's menu.
Item {
    id: row
    required property UnifiedMessagesScreenState st
    required property int index
    required property string userId
    required property string displayName
    required property string label
    required property string initial
    required property string preview
    required property string meta
    required property string badge
    required property string avatarSource
    required property bool online
    required property bool typing
    required property bool selected
    required property bool deleting

    objectName: "conversationRow:" + index
    width: ListView.view ? ListView.view.width : 0
    height: Math.max(72, texts.height + 20)

    Rectangle {
        anchors.fill: parent
        color: row.selected ? Ko.alpha(Ko.primary, 0.10) : tap.pressed ? Ko.alpha(Ko.text, 0.05) : "transparent"
    }
    TapHandler {
        id: tap
        onTapped: row.st.openConversation(row.userId)
    }
    CasoruFocusRing {
        objectName: "conversationRowKeys"
        radius: 4
        anchors.margins: 3
        onActivated: row.st.openConversation(row.userId)
        // Tab walks the rows in order: the list shows the row that takes it.
        onActiveFocusChanged: if (activeFocus && row.ListView.view)
            row.ListView.view.positionViewAtIndex(row.index, ListView.Contain)
    }

    Item {
        id: avatarBox
        x: 16
        width: 40
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        CasoruAvatar {
            objectName: "conversationAvatar"
            anchors.fill: parent
            size: 40
            initials: row.initial
            picture: row.avatarSource
            roundPicture: true
        }
        Rectangle {
            objectName: "presenceDot"
            visible: row.online
            width: 12
            height: 12
            radius: 6
            x: parent.width - 10
            y: parent.height - 10
            color: Ko.success
            border.width: 2
            border.color: Ko.surface
        }
    }

    Column {
        id: texts
        anchors.left: avatarBox.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "conversationName"
            width: parent.width
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Ko.text
            font.family: Ko.bodyFont
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "conversationPreview"
            width: parent.width
            visible: text.length > 0
            text: row.typing ? "typing…" : row.preview
            textFormat: Text.PlainText
            font.italic: row.typing
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            color: row.typing ? Ko.primary : Ko.textMuted
            font.family: Ko.bodyFont
            font.pixelSize: 12
        }
        Text {
            objectName: "conversationMeta"
            width: parent.width
            text: row.meta
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Ko.alpha(Ko.textMuted, 0.8)
            font.family: Ko.bodyFont
            font.pixelSize: 11
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            objectName: "conversationUnread"
            visible: row.badge !== ""
            width: Math.max(24, count.implicitWidth + 10)
            height: 24
            radius: 12
            color: Ko.danger
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: count
                objectName: "badgeText"
                anchors.centerIn: parent
                text: row.badge
                textFormat: Text.PlainText
                color: "white"
                font.family: Ko.bodyFont
                font.pixelSize: 10
                font.weight: Font.Bold
            }
        }
        CasoruSpinner {
            objectName: "conversationDeleting"
            visible: row.deleting
            size: 18
            strokeWidth: 2
            anchors.verticalCenter: parent.verticalCenter
        }
        ToolButton {
            id: more
            objectName: "conversationMenuButton"
            visible: !row.deleting
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: "More"
            ToolTip.delay: 500
            contentItem: MaterialIcon {
                name: "more_vert"
                size: 20
                color: Ko.textMuted
            }
            onClicked: menu.popup(more, 0, more.height)
        }
    }

    Menu {
        id: menu
        objectName: "conversationMenu"
        MenuItem {
            objectName: "menu-report"
            height: 48
            text: "Report"
            contentItem: Row {
                spacing: 12
                MaterialIcon {
                    name: "flag"
                    size: 20
                    color: Ko.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Report"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onTriggered: Moderation.showReportSheet(row, row.displayName, "user", row.userId)
        }
        MenuItem {
            objectName: "menu-block"
            height: 48
            text: "Block user"
            contentItem: Row {
                spacing: 12
                MaterialIcon {
                    name: "block"
                    size: 20
                    color: Ko.text
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Block user"
                    textFormat: Text.PlainText
                    color: Ko.text
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onTriggered: {
                const st = row.st;
                const peer = row.userId;
                Moderation.confirmBlockUser(row, row.displayName, peer).then(function (blocked) {
                        if (blocked && st)
                            st.peerBlocked(peer);
                    });
            }
        }
        MenuItem {
            objectName: "menu-delete"
            height: 48
            text: "Delete"
            contentItem: Row {
                spacing: 12
                MaterialIcon {
                    name: "delete"
                    size: 20
                    color: Ko.danger
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Delete"
                    textFormat: Text.PlainText
                    color: Ko.danger
                    font.family: Ko.bodyFont
                    font.pixelSize: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onTriggered: row.st.actions.confirmConversationDeletion(row.userId)
        }
    }
}
